/*
 * Loads and saves the ROM copies of simulated drives as a line-based text file. LoadSimState reads
 * the file whole, skips blank lines and lines starting with '#', and hands each remaining line to
 * ApplyLine. ApplyLine keeps the current drive ID between calls, so each value lands in the ROM of
 * the last "drive" line. Bad lines are collected with their line numbers while the rest still
 * apply, and drives missing from the file keep their entries. SaveSimState writes the same format
 * back.
 */
#include "sim/SimStateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "core/files/AtomicFileWriter.h"

namespace velmora::sim {
namespace {

// Longer lines are refused before splitting. The longest line SaveSimState writes is a table line:
// "table 255 " plus 128 hex digits, 138 characters.
constexpr std::size_t kMaxLine = 256;
// 99 drives take about 250 KiB, and up to 3.5 MiB more with full motion tables.
constexpr std::size_t kMaxStateFile = 8 * 1024 * 1024;

// Accepts only a whole base-10 field. A leading minus is taken but not a plus, "12x" fails the ptr
// check, and values outside long long fail on ec.
bool ParseInt(const std::string& text, long long& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last;
}

// 128 hexadecimal digits: the 64 bytes of a table item.
bool ParseItemBytes(const std::string& text, std::array<std::uint8_t, kSimItemSize>& bytes) {
  // Each pair is parsed on its own, so every byte must be exactly two hex digits of either case.
  if (text.size() != 2 * kSimItemSize) return false;
  for (std::size_t i = 0; i < kSimItemSize; ++i) {
    unsigned value = 0;
    const char* first = text.data() + 2 * i;
    auto [ptr, ec] = std::from_chars(first, first + 2, value, 16);
    if (ec != std::errc() || ptr != first + 2) return false;
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  return true;
}

std::vector<std::string> Split(const std::string& line) {
  // At most eight whitespace-separated fields are kept. No valid line has that many, so a longer
  // line still fails the count checks in ApplyLine.
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (in >> field && fields.size() < 8) fields.push_back(field);
  return fields;
}

// Applies one line; returns an empty text or the reason the line is bad.
std::string ApplyLine(const std::vector<std::string>& f, std::map<int, SimRom>& roms,
                      int& drive) {
  // Handled before number parsing because the third field is hex, not decimal.
  if (f[0] == "table") {
    if (drive == 0) return "value before any drive line";
    long long item = -1;
    std::array<std::uint8_t, kSimItemSize> bytes{};
    if (f.size() != 3 || !ParseInt(f[1], item) || item < 0 || item >= kSimTableItems ||
        !ParseItemBytes(f[2], bytes))
      return "bad table line";
    SimRom& rom = roms[drive];
    rom.table[item] = bytes;
    // Bytes 16 and 17 are the little-endian Cmd field. An item whose Cmd is kSimNoItem is stored
    // but not marked present, so SaveSimState leaves it out.
    rom.tablePresent[item] = (bytes[16] | bytes[17] << 8) != kSimNoItem;
    return {};
  }
  std::vector<long long> n;
  for (std::size_t i = 1; i < f.size(); ++i) {
    long long v = 0;
    if (!ParseInt(f[i], v)) return "not a number: " + f[i];
    n.push_back(v);
  }
  const std::string& key = f[0];
  if (key == "drive") {
    // A drive line resets that drive's ROM to the defaults, so values given before a repeated line
    // for the same ID are lost. ID 0 stays free to mean "no drive yet".
    if (n.size() != 1 || n[0] < 1 || n[0] > 99) return "drive ID must be 1 ... 99";
    drive = static_cast<int>(n[0]);
    roms[drive] = SimRom::Defaults();
    return {};
  }
  if (drive == 0) return "value before any drive line";
  SimRom& rom = roms[drive];
  if (key == "param") {
    if (n.size() != 2 || n[0] < 0 || n[0] >= kSimParameterCount) return "bad parameter line";
    // The speed bounds of parameters 1 and 6 use the parameter 0 already in this ROM, so parameter
    // 0 must come earlier to count. SaveSimState writes parameters in number order, which puts it
    // first.
    const SimLimit lim = ParameterLimit(static_cast<int>(n[0]), rom.params[0]);
    if (n[1] < lim.lower || n[1] > lim.upper) return "parameter value out of range";
    rom.params[n[0]] = static_cast<std::int32_t>(n[1]);
    return {};
  }
  if (key == "motor") {
    // Motor lines carry the number 100 ... 230 and store at number minus 100, so "motor 105 3"
    // sets index 5.
    const long long index = n.empty() ? -1 : n[0] - kSimMotorParameterBase;
    if (n.size() != 2 || index < 0 || index >= kSimMotorParameterCount)
      return "bad motor parameter line";
    const SimLimit lim = MotorParameterLimit(static_cast<int>(index));
    if (n[1] < lim.lower || n[1] > lim.upper) return "motor parameter value out of range";
    rom.motorParams[index] = static_cast<std::uint8_t>(n[1]);
    return {};
  }
  if (key == "io") {
    if (n.size() != 3 || n[0] < 0 || n[0] >= kSimTerminalCount) return "bad I/O line";
    if (n[1] < 0 || n[1] > MaxTerminalFunction(static_cast<int>(n[0])) || n[2] < 0 || n[2] > 1)
      return "I/O function or level out of range";
    rom.ioFunction[n[0]] = static_cast<std::uint16_t>(n[1]);
    rom.ioLevel[n[0]] = static_cast<std::uint8_t>(n[2]);
    return {};
  }
  return "unknown line";
}

// Reads the whole file without ever blocking: anything but a regular file (a FIFO, a device,
// a directory) is refused before the first read, and so is a file past the size bound.
// `missing` is set when there is no file at all.
bool ReadStateText(const std::string& path, std::string& text, bool& missing, std::string& error) {
  missing = false;
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and the type check right
  // after stops any read on such a file. ENOENT counts as success with missing set; any other open
  // error fails.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      missing = true;
      return true;
    }
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  bool ok = false;
  if (::fstat(fd, &info) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    error = path + " is a directory, not a state file";
  } else if (!S_ISREG(info.st_mode)) {
    error = path + " is not a regular file";
  } else if (info.st_size > static_cast<off_t>(kMaxStateFile)) {
    error = path + " is larger than " + std::to_string(kMaxStateFile) + " bytes";
  } else {
    ok = true;
  }
  // The file may grow while it is read: one byte past the bound is enough to know.
  char chunk[4096];
  // Runs only if every check passed. An interrupted read is retried, and the size is checked again
  // per chunk because fstat saw it only once.
  while (ok) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else if (text.size() + static_cast<std::size_t>(n) > kMaxStateFile) {
      error = path + " is larger than " + std::to_string(kMaxStateFile) + " bytes";
      ok = false;
    } else {
      text.append(chunk, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool LoadSimState(const std::string& path, std::map<int, SimRom>& roms, std::string* error) {
  std::string text;
  bool missing = false;
  std::string reason;
  if (!ReadStateText(path, text, missing, reason)) {
    if (error) *error = reason;
    return false;
  }
  // The map is left untouched.
  if (missing) return true;  // nothing saved yet
  std::string problems;
  int lineNo = 0;
  int drive = 0;
  bool ok = true;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    // Measured before the carriage return is dropped, so a CRLF line holds at most kMaxLine - 1
    // characters.
    const bool tooLong = line.size() > kMaxLine;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string reason;
    if (tooLong) {
      reason = "line too long";
    } else {
      const auto fields = Split(line);
      // Whitespace splitting never yields an empty field, so fields[0][0] always exists; a first
      // field starting with '#' makes the whole line a comment.
      if (fields.empty() || fields[0][0] == '#') continue;
      reason = ApplyLine(fields, roms, drive);
    }
    if (!reason.empty()) {
      ok = false;
      // Reasons stop being added once about 2000 characters have gathered, but every bad line
      // still makes the load fail.
      if (problems.size() < 2000) problems += path + ":" + std::to_string(lineNo) + ": " + reason + "\n";
    }
  }
  if (!ok && error) *error = problems;
  return ok;
}

bool SaveSimState(const std::string& path, const std::map<int, SimRom>& roms, std::string* error) {
  std::ostringstream out;
  out << "# velmora-sim ROM copies\n";
  // The map yields drives in ascending ID order. Each drive gets every parameter, motor and
  // terminal line, but only its present table items.
  for (const auto& [id, rom] : roms) {
    out << "drive " << id << "\n";
    for (int i = 0; i < kSimParameterCount; ++i) out << "param " << i << " " << rom.params[i] << "\n";
    for (int i = 0; i < kSimMotorParameterCount; ++i)
      out << "motor " << (kSimMotorParameterBase + i) << " " << int(rom.motorParams[i]) << "\n";
    for (int t = 0; t < kSimTerminalCount; ++t)
      out << "io " << t << " " << rom.ioFunction[t] << " " << int(rom.ioLevel[t]) << "\n";
    for (int i = 0; i < kSimTableItems; ++i) {
      if (!rom.tablePresent[i]) continue;
      char hex[2 * kSimItemSize + 1];
      // Size 3 leaves room for snprintf's terminating null; the last one lands in hex[128] and
      // ends the string.
      for (int b = 0; b < kSimItemSize; ++b) std::snprintf(hex + 2 * b, 3, "%02x", rom.table[i][b]);
      out << "table " << i << " " << hex << "\n";
    }
  }
  std::string reason;
  if (!WriteFileAtomically(path, out.str(), &reason)) {
    if (error) *error = "cannot save " + path + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace velmora::sim
