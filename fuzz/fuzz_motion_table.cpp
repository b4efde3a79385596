// libFuzzer target for the motion table file reader. On every input:
//  - nothing is written outside the table (guard bytes on both sides stay);
//  - a refused file leaves the table exactly as it was;
//  - the verdict and the values agree with a plain second reading of the same rules (lines
//    with their line end, no control bytes, comment and blank lines, rows of exactly 24 whole
//    numbers numbered 0, 1, 2 ..., at most ten digits, values in their field's range, at least
//    one row, size bound);
//  - an accepted table written back out reads back to the same fields.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/table/MotionTableFile.h"

using namespace velmora;

namespace {

using Table = std::array<PosTableItem, kPosTableSize>;

struct Guarded {
  std::uint8_t before[64];
  Table table;
  std::uint8_t after[64];
};

void Check(bool ok) {
  if (!ok) std::abort();
}

// The same rules read the slow, obvious way: returns false for a file to refuse.
bool Reference(std::string_view in, Table& items, int& count) {
  if (in.size() > kMotionTableFileMaxBytes) return false;
  if (!in.empty() && in.back() != '\n') return false;  // cut: the last line has no line end
  std::vector<std::string> lines;
  std::string current;
  for (char c : in) {
    if (c != '\n') {
      current += c;
      continue;
    }
    if (!current.empty() && current.back() == '\r') current.pop_back();
    lines.push_back(current);
    current.clear();
  }
  Table work = items;
  int rows = 0;
  for (const std::string& line : lines) {
    for (char c : line) {
      const auto b = static_cast<unsigned char>(c);
      if ((b < 0x20 && c != '\t') || b == 0x7F) return false;
    }
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    // Split on blanks; every word is a number.
    std::vector<std::string> words;
    std::string word;
    for (char c : line + " ") {
      if (c == ' ' || c == '\t') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    if (words.size() != kPosTableFieldCount + 1) return false;
    long long values[kPosTableFieldCount + 1];
    for (std::size_t w = 0; w < words.size(); ++w) {
      std::string digits = words[w];
      const bool minus = digits[0] == '-';
      if (minus) digits.erase(0, 1);
      if (digits.empty() || digits.size() > 10) return false;
      for (char c : digits)
        if (c < '0' || c > '9') return false;
      if (w == 0 && minus) return false;
      values[w] = minus ? -std::stoll(digits) : std::stoll(digits);
    }
    if (rows > 255 || values[0] != rows) return false;
    for (int f = 0; f < kPosTableFieldCount; ++f) {
      const long long v = values[f + 1];
      const bool fits = PosTableFields[f].width == 2 ? (v >= 0 && v <= 65535)
                                                     : (v >= -2147483648LL && v <= 2147483647LL);
      if (!fits) return false;
      SetFieldValue(work[rows], PosTableFields[f], v);
    }
    ++rows;
  }
  if (rows == 0) return false;
  items = work;
  count = rows;
  return true;
}

bool SameFields(const PosTableItem& a, const PosTableItem& b) {
  for (const PosTableField& f : PosTableFields)
    if (FieldValue(a, f) != FieldValue(b, f)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static Guarded g;
  std::memset(g.before, 0xA5, sizeof g.before);
  std::memset(g.after, 0x5A, sizeof g.after);
  for (std::size_t i = 0; i < kPosTableSize; ++i) {
    auto* b = reinterpret_cast<std::uint8_t*>(&g.table[i]);
    for (int k = 0; k < 64; ++k) b[k] = static_cast<std::uint8_t>(i + 3 * k);
  }
  const Table original = g.table;

  const MotionTableFileReadResult result = ParseMotionTableFile(text, g.table);
  for (std::uint8_t b : g.before) Check(b == 0xA5);
  for (std::uint8_t b : g.after) Check(b == 0x5A);

  Table expected = original;
  int count = 0;
  const bool good = Reference(text, expected, count);
  Check(good == (result.status == MotionTableFileStatus::Ok));
  if (!good) {
    Check(std::memcmp(&g.table, &original, sizeof original) == 0);
    Check(!result.message.empty());
    return 0;
  }
  Check(result.count == count && count >= 1 && count <= 256);
  Check(std::memcmp(&g.table, &expected, sizeof expected) == 0);

  // What the tool writes of an accepted table always loads back to the same fields.
  const std::string written = FormatMotionTableFile(g.table.data(), count);
  Table back{};
  Check(ParseMotionTableFile(written, back).status == MotionTableFileStatus::Ok);
  for (int i = 0; i < count; ++i) Check(SameFields(back[i], g.table[i]));
  return 0;
}
