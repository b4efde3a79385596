#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/files/TextFile.h"
#include "core/io/IoTables.h"
#include "core/params/DriveSettings.h"

namespace velmora {

// I/O setting files (.cid): 8-bit text, CR LF line ends.
//   #INPUT SETTING
//   #I:NO:LogicNo:Level[L:0,H:1]
//   I:0:1:1                 ... one line per input row 0 ... 11
//   #OUTPUT SETTING
//   #O:NO:LogicNo:Level[L:0,H:1]
//   O:0:1:0                 ... one line per output row 0 ... 9

inline constexpr const char* kIoFileExtension = ".cid";
inline constexpr const char* kIoFileFilter = "Parameter Files(*.cid)|*.cid;||";

// The chosen name with ".cid" appended unless its last three characters are exactly "cid".
std::string IoFilePath(const std::string& chosen);

// The whole file text for the I/O assignment of one drive's settings.
std::string FormatIoFile(const DriveSettingsRecord& settings);

using IoFileWriteResult = TextFileWriteResult;
// Writes the file at IoFilePath(chosen) atomically: a failure leaves an existing file as it was.
IoFileWriteResult WriteIoFile(const std::string& chosen, const DriveSettingsRecord& settings,
                              Language language = Language::Korean);

// What a file gives: (function, level) by terminal number, -1 where the file says nothing, and
// the highest input and output numbers seen.
struct IoFileData {
  static constexpr int kEntries = 16;
  std::array<int, kEntries> inputFunction;
  std::array<int, kEntries> inputLevel;
  std::array<int, kEntries> outputFunction;
  std::array<int, kEntries> outputLevel;
  int highestInput = 0;
  int highestOutput = 0;
  IoFileData() {
    inputFunction.fill(-1);
    inputLevel.fill(-1);
    outputFunction.fill(-1);
    outputLevel.fill(-1);
  }
};

enum class IoFileStatus { Ok, CannotOpen, Damaged };

struct IoFileReadResult {
  IoFileStatus status = IoFileStatus::CannotOpen;
  std::string message;  // one of the damaged-file texts, or why the file could not be opened
  int line = 0;         // line of the damage (1 = first); 0 for a missing row or the size bound
  IoFileData data;
};

// Bounds against a hostile file: the largest file read at all, and the longest number field.
inline constexpr std::size_t kIoFileMaxBytes = 1 << 20;
inline constexpr std::size_t kIoFileFieldMax = 1024;

// Reads a file without applying anything. A damaged file gives one of
//   "파일이 손상되어 열수 없습니다.IN-N[%d]" / "...IN-logic[%d]" / "...IN-level[%d]",
//   "파일이 손상되어 열수 없습니다.OUT-N[%d]" / "...OUT-logic[%d]" / "...OUT-level[%d]",
//   "IN-Logic 내용이 누락되었습니다.[%d %d]", "IN-Level 내용이 누락되었습니다.[%d]",
//   "OUT-Logic 내용이 누락되었습니다.[%d]", "Out-Level 내용이 누락되었습니다.[%d]",
// or, for a file over the size bound, "파일이 손상되어 열수 없습니다.". Numbers beyond the
// table's rows (inputs 12 ... 15, outputs 10 ... 15) and fields that are not decimal numbers
// (printed as -1) are damage too.
// `language` chooses the texts' language; the fields and numbers in them stay as shown.
IoFileReadResult ReadIoFile(const std::string& path, Language language = Language::Korean);
IoFileReadResult ParseIoFile(std::string_view text, Language language = Language::Korean);

// Applies inputs 0 ... highest and outputs 0 ... highest of an Ok result to one drive's
// settings, or to the terminal rows the I/O setting dialog shows (it applies to both).
void ApplyIoFile(const IoFileData& data, DriveSettingsRecord& settings);
void ApplyIoFile(const IoFileData& data, IoTerminalRowSet& rows);

}  // namespace velmora
