/*
 * Turns text read from the system about a port into a lock holder's process ID, a printable name,
 * or a USB vendor and product ID. All of these parsers rest on two helpers. Fields cuts a line
 * into blank-separated parts. Number accepts a field only when every character is a digit of its
 * base and the value stays within a limit. Pid narrows that to 1 through kMaxPid. Each public
 * function returns 0, an empty string or false when the text does not match, and keeps no state
 * between calls.
 */
#include "core/platform/PortDiagnosis.h"

#include <cstdint>
#include <cstring>

namespace velmora {
namespace {

constexpr std::size_t kMaxTableBytes = 1 << 20;
constexpr long kMaxPid = 1L << 22;  // the largest pid_max Linux allows

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits one line into blank-separated fields, at most `max`; the count found.
std::size_t Fields(std::string_view line, std::string_view* out, std::size_t max) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < line.size() && count < max) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t begin = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    // Only non-empty runs are stored; blanks at the end of the line leave begin equal to i, so the
    // loop ends without adding a field.
    if (i > begin) out[count++] = line.substr(begin, i - begin);
  }
  return count;
}

// A whole field of digits in `base` (10 or 16), at most `limit`; false otherwise.
bool Number(std::string_view text, int base, unsigned long long limit, unsigned long long& value) {
  // Twenty characters is the most a 64-bit value can need, so longer text is refused before any
  // arithmetic.
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    // This is the test value*base+digit > limit, rearranged so it cannot overflow. With limit
    // 0xffff in base 16, value 0xfff and digit f pass, since (0xffff-15)/16 is 0xfff, and the
    // value becomes 0xffff; a value of 0x1000 fails.
    if (value > (limit - static_cast<unsigned>(digit)) / static_cast<unsigned>(base)) return false;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  return true;
}

long Pid(std::string_view text) {
  unsigned long long value = 0;
  // Zero is refused too, so a return of 0 always means that no process was found.
  if (!Number(text, 10, static_cast<unsigned long long>(kMaxPid), value) || value == 0) return 0;
  return static_cast<long>(value);
}

}  // namespace

long LockHolderFromLockTable(std::string_view table, unsigned major, unsigned minor,
                             unsigned long long inode) {
  // Lines past the first 1 MiB are never looked at.
  if (table.size() > kMaxTableBytes) table = table.substr(0, kMaxTableBytes);
  while (!table.empty()) {
    const std::size_t end = table.find('\n');
    const std::string_view line = table.substr(0, end);
    // The last line counts even without a closing newline; table becomes empty after it.
    table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
    // "N:" KIND MODE ACCESS PID MAJ:MIN:INODE START END
    std::string_view f[8];
    // Fewer than six fields cannot reach the device field, and "->" in the second field marks a
    // lock that is only waiting.
    if (Fields(line, f, 8) < 6 || f[1] == "->") continue;
    const std::string_view where = f[5];
    const std::size_t c1 = where.find(':');
    const std::size_t c2 = c1 == std::string_view::npos ? c1 : where.find(':', c1 + 1);
    if (c2 == std::string_view::npos) continue;
    unsigned long long maj = 0, min = 0, ino = 0;
    // Major and minor are read as hex and the inode as decimal, as in "00:1a:3".
    if (!Number(where.substr(0, c1), 16, 0xfffff, maj) ||
        !Number(where.substr(c1 + 1, c2 - c1 - 1), 16, 0xfffff, min) ||
        !Number(where.substr(c2 + 1), 10, ~0ULL, ino))
      continue;
    // A matching line with an unreadable PID does not end the search; a later line for the same
    // file may still name the holder.
    if (maj == major && min == minor && ino == inode) {
      const long pid = Pid(f[4]);
      if (pid > 0) return pid;
    }
  }
  return 0;
}

long PidFromLockFile(std::string_view content) {
  // Text digits are all printable, so four bytes with a control character at either end are taken
  // as the binary form. For example, PID 1234 stored little-endian ends in a zero byte.
  if (content.size() == 4 && (content[0] < ' ' || content[3] < ' ')) {
    std::int32_t value = 0;
    std::memcpy(&value, content.data(), 4);  // written by the same machine, in its byte order
    return value > 0 && value <= kMaxPid ? static_cast<long>(value) : 0;
  }
  // Anything longer than 32 bytes is not taken for a lock file.
  if (content.size() > 32) return 0;
  std::size_t begin = 0;
  while (begin < content.size() && IsBlank(content[begin])) ++begin;
  std::size_t end = content.size();
  while (end > begin && (IsBlank(content[end - 1]) || content[end - 1] == '\n')) --end;
  return Pid(content.substr(begin, end - begin));
}

std::string PrintableLine(std::string_view raw, std::size_t max) {
  std::string name;
  for (char c : raw) {
    // max counts kept characters. Control bytes and non-ASCII bytes are dropped, not replaced, so
    // they do not count toward it.
    if (c == '\n' || name.size() == max) break;
    if (c >= ' ' && c <= '~') name += c;
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

bool UsbIdsFromHardwareId(std::string_view hardwareId, std::string& vendorId,
                          std::string& productId) {
  auto hexAfter = [hardwareId](std::string_view tag, std::string& out) {
    // Every occurrence of the tag is tried, so a rejected one, such as one inside another word,
    // does not stop the search.
    for (std::size_t at = hardwareId.find(tag); at != std::string_view::npos;
         at = hardwareId.find(tag, at + 1)) {
      // The tag starts a part: after a separator, not inside another word.
      if (at > 0 && std::strchr("\\&+_", hardwareId[at - 1]) == nullptr) continue;
      // Fewer than four characters after the tag means the text ended early.
      const std::string_view digits = hardwareId.substr(at + tag.size(), 4);
      if (digits.size() != 4) continue;
      unsigned long long value = 0;
      if (!Number(digits, 16, 0xffff, value)) continue;
      static const char kHex[] = "0123456789abcdef";
      out.clear();
      // The ID is rewritten from its value, so "VID_0A3F" gives "0a3f".
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xf];
      return true;
    }
    return false;
  };
  std::string vendor, product;
  // The caller's strings change only when both IDs were found.
  if (!hexAfter("VID_", vendor) || !hexAfter("PID_", product)) return false;
  vendorId = vendor;
  productId = product;
  return true;
}

}  // namespace velmora
