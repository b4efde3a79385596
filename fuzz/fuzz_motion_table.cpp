// libFuzzer target for the motion table file reader. On every input:
//  - nothing is written outside the table (guard bytes on both sides stay);
//  - a refused file leaves the table exactly as it was;
//  - the verdict and the values agree with a plain second reading of the same rules (rows
//    0 ... 255, at most ten digits, values that fit their field, at least one row, size bound);
//  - an accepted table written back out reads back to the same fields.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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
  std::string text;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') continue;
    text += in[i];
  }
  std::size_t i = 0;
  int column = 0, row = 0;
  bool minus = false, any = false;
  while (i < text.size()) {
    const char c = text[i++];
    if (c == '#') {
      const std::size_t end = text.find('\n', i);
      i = end == std::string::npos ? text.size() : end + 1;
      column = 0;
      minus = false;
    } else if (c == ' ' || c == '\n') {
      minus = false;
      if (c == '\n') column = 0;
    } else if (c == '-') {
      minus = true;
    } else if (c >= '0' && c <= '9') {
      std::size_t end = i;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      const std::string digits = text.substr(i - 1, end - i + 1);
      i = end < text.size() ? end + 1 : end;
      if (digits.size() > 10) return false;
      long long value = std::stoll(digits);
      if (column == 0) {
        if (value > 255) return false;
        row = static_cast<int>(value);
        any = true;
      } else if (column <= kPosTableFieldCount) {
        const PosTableField& field = PosTableFields[column - 1];
        if (minus) value = -value;
        minus = false;
        const bool fits = field.width == 2 ? (value >= -32768 && value <= 65535)
                                           : (value >= -2147483648LL && value <= 2147483647LL);
        if (!fits) return false;
        SetFieldValue(items[row], field, value);
      }
      if (column <= kPosTableFieldCount) ++column;
    }
  }
  count = row + 1;
  return any;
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
