#pragma once

#include <map>
#include <string>

#include "sim/SimRom.h"

namespace velmora::sim {

// The ROM copies of the drives, one text file for the whole bus:
//   drive ID / param N VALUE / motor N VALUE / io TERMINAL FUNCTION LEVEL /
//   table ITEM HEX (the 64 item bytes as 128 hex digits; only items with a command)
// Lines starting with '#' are comments.
//
// Reads `path` into `roms` (drives not in the file keep what `roms` holds; a drive named in
// the file starts from the defaults). A missing file is not an error (nothing saved yet).
// Bad lines are skipped and reported in `error`; every good line is used. False when the file
// exists but cannot be read, is not a regular file (it is refused before any read, so a FIFO or
// a device never blocks), is larger than 8 MiB, or held a bad line.
bool LoadSimState(const std::string& path, std::map<int, SimRom>& roms, std::string* error);
// Writes every drive of `roms` through the atomic writer (temporary file, fsync, rename).
bool SaveSimState(const std::string& path, const std::map<int, SimRom>& roms, std::string* error);

}  // namespace velmora::sim
