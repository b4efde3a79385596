/*
 * Writes and reads motion table files, each row an item number and the 23 fields of one
 * PosTableItem. PosTableFields maps each column to a byte offset and width, and FieldValue and
 * SetFieldValue go through it, so formatting, parsing and applying share one column order. Writing
 * formats every row and passes the text to WriteTextFile. Reading loads bounded text and parses it
 * into a fresh MotionTableFileData; only ApplyMotionTableFile copies that into a live table, so a
 * damaged file leaves the target untouched. Each failure becomes a Damaged result whose message
 * names the line.
 */
#include "core/table/MotionTableFile.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "core/files/AtomicFileWriter.h"
#include "core/files/BoundedRead.h"

namespace velmora {

// The order here is the file's column order; width and offset must match PosTableItem's layout.
const std::array<PosTableField, kPosTableFieldCount> PosTableFields = {{
    {"CMD", offsetof(PosTableItem, cmd), 2, false},
    {"POS", offsetof(PosTableItem, pos), 4, true},
    {"LOWPPS", offsetof(PosTableItem, lowPps), 4, true},
    {"HIGHPPS", offsetof(PosTableItem, highPps), 4, true},
    {"ACCEL", offsetof(PosTableItem, accel), 2, false},
    {"DECEL", offsetof(PosTableItem, decel), 2, false},
    {"DELAY", offsetof(PosTableItem, delay), 2, false},
    {"CONTINU", offsetof(PosTableItem, continu), 2, false},
    {"JPTABLE", offsetof(PosTableItem, jpTable), 2, false},
    {"CONJPT0", offsetof(PosTableItem, conJpt0), 2, false},
    {"CONJPT1", offsetof(PosTableItem, conJpt1), 2, false},
    {"CONJPT2", offsetof(PosTableItem, conJpt2), 2, false},
    {"LOOPCNT", offsetof(PosTableItem, loopCnt), 2, false},
    {"LOOPJPT", offsetof(PosTableItem, loopJpt), 2, false},
    {"PTMODE", offsetof(PosTableItem, ptMode), 2, false},
    {"LOOPCLR", offsetof(PosTableItem, loopClr), 2, false},
    {"CHKINP", offsetof(PosTableItem, chkInp), 2, false},
    {"TRIG-P", offsetof(PosTableItem, trigP), 4, true},
    {"TRIG-T", offsetof(PosTableItem, trigT), 2, false},
    {"P-RATIO", offsetof(PosTableItem, pRatio), 2, false},
    {"P-SPEED", offsetof(PosTableItem, pSpeed), 4, true},
    {"P-POS", offsetof(PosTableItem, pPos), 4, true},
    {"P-MODE", offsetof(PosTableItem, pMode), 2, false},
}};

namespace {

constexpr TextPair kLineLabel = {"%s\n%d번째 줄: %s", "%s\nline %d: %s"};

MotionTableFileReadResult Damaged(Language language, int line, const std::string& reason) {
  MotionTableFileReadResult result;
  result.status = MotionTableFileStatus::Damaged;
  result.line = line;
  char text[256];
  if (line > 0) {
    std::snprintf(text, sizeof text, Pick(kLineLabel, language), FileDamagedText(language), line,
                  reason.c_str());
  } else {
    std::snprintf(text, sizeof text, "%s\n%s", FileDamagedText(language), reason.c_str());
  }
  result.message = text;
  return result;
}

// 16-bit fields are written unsigned, 32-bit fields signed.
bool Fits(const PosTableField& field, std::int64_t value) {
  // For example, 65536 or -1 fails in a 2-byte field, and 2147483648 fails in a 4-byte one.
  if (field.width == 2) return value >= 0 && value <= 65535;
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

std::string RangeText(const PosTableField& field) {
  return field.width == 2 ? "0 ... 65535" : "-2147483648 ... 2147483647";
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Control bytes (NUL, a lone CR, escape ...) are in no text file the tool writes.
bool IsControl(char c) {
  // Tab is left out here because it separates numbers.
  const auto b = static_cast<unsigned char>(c);
  return (b < 0x20 && c != '\t') || b == 0x7F;
}

std::string StrayByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  char text[48];
  // Visible characters are shown as themselves and anything else in hex, such as 0x0D for a stray
  // CR.
  if (b >= 0x21 && b < 0x7F) {
    std::snprintf(text, sizeof text, "unexpected character '%c'", c);
  } else {
    std::snprintf(text, sizeof text, "unexpected byte 0x%02X", b);
  }
  return text;
}

}  // namespace

std::int64_t FieldValue(const PosTableItem& item, const PosTableField& field) {
  // memcpy reads at any alignment; a 2-byte field is read unsigned, so 0xFFFF gives 65535.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&item) + field.offset;
  if (field.width == 2) {
    std::uint16_t v;
    std::memcpy(&v, bytes, 2);
    return v;
  }
  std::int32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

void SetFieldValue(PosTableItem& item, const PosTableField& field, std::int64_t value) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(&item) + field.offset;
  if (field.width == 2) {
    // Only the low bytes are kept: -1 in a 2-byte field stores 0xFFFF; the parser checks Fits
    // first.
    const auto v = static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFF);
    std::memcpy(bytes, &v, 2);
    return;
  }
  const auto v = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu);
  std::memcpy(bytes, &v, 4);
}

std::string MotionTableFilePath(const std::string& chosen) {
  // The test is exact and case-sensitive: "a.CMT" becomes "a.CMT.cmt", and "abccmt" stays as it
  // is.
  if (chosen.size() >= 3 && chosen.compare(chosen.size() - 3, 3, "cmt") == 0) return chosen;
  return chosen + kMotionTableFileExtension;
}

std::string FormatMotionTableFile(const PosTableItem* items, int count) {
  std::string text = "#Motion Pattern\r\n#No ";
  char cell[32];
  // The CMD column uses width 6 to line up with its "%6d" values.
  std::snprintf(cell, sizeof cell, "%6s ", PosTableFields[0].key);
  text += cell;
  for (int f = 1; f < kPosTableFieldCount; ++f) {
    std::snprintf(cell, sizeof cell, "%10s ", PosTableFields[f].key);
    text += cell;
  }
  text += "\r\n";
  // Rows past kPosTableSize are not written; a count of 0 or less gives the header alone.
  for (int i = 0; i < count && i < static_cast<int>(kPosTableSize); ++i) {
    std::snprintf(cell, sizeof cell, "%3d ", i);
    text += cell;
    std::snprintf(cell, sizeof cell, "%6d ", static_cast<int>(items[i].cmd));
    text += cell;
    for (int f = 1; f < kPosTableFieldCount; ++f) {
      // Every 2-byte field value (0 ... 65535) and every 4-byte one fits in a long.
      std::snprintf(cell, sizeof cell, "%10ld ",
                    static_cast<long>(FieldValue(items[i], PosTableFields[f])));
      text += cell;
    }
    text += "\r\n";
  }
  return text;
}

MotionTableFileWriteResult WriteMotionTableFile(const std::string& chosen, const PosTableItem* items,
                                                int count, Language language) {
  return WriteTextFile(MotionTableFilePath(chosen), FormatMotionTableFile(items, count), language);
}

MotionTableFileReadResult ParseMotionTableFile(std::string_view text, Language language) {
  // The size is checked before any parsing.
  if (text.size() > kMotionTableFileMaxBytes) return Damaged(language, 0, "the file is larger than 1 MiB");

  MotionTableFileReadResult result;
  // Rows are built straight into the result; on Damaged the whole result is thrown away.
  std::array<PosTableItem, kPosTableSize>& work = result.data.items;
  int rows = 0;
  int line = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    ++line;
    const std::size_t end = text.find('\n', at);
    // Every line the writer makes ends with its line break: a last line without one is a file
    // cut short, possibly in the middle of a number.
    if (end == std::string_view::npos) return Damaged(language, line, "the line has no line end (the file is cut)");
    std::string_view body = text.substr(at, end - at);
    at = end + 1;
    // Removing one CR accepts both CR LF and LF; any other CR stays and is refused as a stray
    // byte.
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);

    std::size_t first = 0;
    while (first < body.size() && IsBlank(body[first])) ++first;
    // Blank and comment lines still count toward the line numbers in messages.
    if (first == body.size()) continue;  // blank line
    if (body[first] == '#') {
      // Comments are free text (8-bit, so any byte from 0x20 up), but no control bytes.
      for (char c : body)
        if (IsControl(c)) return Damaged(language, line, StrayByte(c));
      continue;
    }

    // Room for 24 values; count is checked before each store, so the array never overflows.
    std::int64_t numbers[kPosTableFieldCount + 1] = {};
    int count = 0;
    std::size_t k = first;
    while (k < body.size()) {
      if (IsBlank(body[k])) {
        ++k;
        continue;
      }
      const bool minus = body[k] == '-';
      if (minus) ++k;
      const std::size_t digitsStart = k;
      std::int64_t value = 0;
      while (k < body.size() && body[k] >= '0' && body[k] <= '9') {
        // A number with an 11th digit is refused before it is added, so value stays at most
        // 9999999999 and never overflows.
        if (k - digitsStart >= static_cast<std::size_t>(kMotionTableMaxDigits))
          return Damaged(language, line, "a number has more than ten digits");
        value = value * 10 + (body[k] - '0');
        ++k;
      }
      // "12a" fails on 'a'; a "-" at the end of the line fails as a lone minus sign.
      if (k == digitsStart || (k < body.size() && !IsBlank(body[k])))
        return Damaged(language, line, k < body.size() ? StrayByte(body[k]) : "a minus sign without a number");
      if (++count > kPosTableFieldCount + 1)
        return Damaged(language, line, "the row has more than " + std::to_string(kPosTableFieldCount + 1) +
                                 " numbers (item number and 23 fields)");
      numbers[count - 1] = minus ? -value : value;
      // A negative field value is refused later, by Fits.
      if (count == 1 && minus) return Damaged(language, line, "item number -" + std::to_string(value));
    }
    // Exactly 24 numbers: the item number and the 23 fields.
    if (count != kPosTableFieldCount + 1)
      return Damaged(language, line, "the row has " + std::to_string(count) + " numbers, not " +
                               std::to_string(kPosTableFieldCount + 1) +
                               " (item number and 23 fields)");
    // More than 256 rows would run past the table.
    if (rows >= static_cast<int>(kPosTableSize))
      return Damaged(language, line, "a row after item 255, the last item of a table");
    // The writer numbers its rows 0, 1, 2 ... without a gap.
    if (numbers[0] != rows)
      return Damaged(language, line, "item number " + std::to_string(numbers[0]) + " where item " +
                               std::to_string(rows) + " was expected");
    // All fields are checked before any is stored.
    for (int f = 0; f < kPosTableFieldCount; ++f) {
      const PosTableField& field = PosTableFields[f];
      if (!Fits(field, numbers[f + 1]))
        return Damaged(language, line, std::string(field.key) + " value " + std::to_string(numbers[f + 1]) +
                                 " is outside " + RangeText(field));
    }
    for (int f = 0; f < kPosTableFieldCount; ++f)
      SetFieldValue(work[rows], PosTableFields[f], numbers[f + 1]);
    ++rows;
  }
  if (rows == 0) return Damaged(language, 0, "the file holds no item row");

  result.status = MotionTableFileStatus::Ok;
  result.count = rows;
  result.data.count = rows;
  return result;
}

void ApplyMotionTableFile(const MotionTableFileData& data,
                          std::array<PosTableItem, kPosTableSize>& items) {
  // The copy goes field by field, not item by item, so bytes that no column holds keep the
  // target's values.
  for (int row = 0; row < data.count && row < static_cast<int>(kPosTableSize); ++row)
    for (const PosTableField& field : PosTableFields)
      SetFieldValue(items[row], field, FieldValue(data.items[row], field));
}

void ApplyMotionTableFile(const MotionTableFileData& data, MotionTable& table) {
  ApplyMotionTableFile(data, table.items);
  table.count = data.count;
}

MotionTableFileReadResult ParseMotionTableFile(std::string_view text,
                                               std::array<PosTableItem, kPosTableSize>& items,
                                               Language language) {
  // The target is written only after a parse that succeeded.
  MotionTableFileReadResult result = ParseMotionTableFile(text, language);
  if (result.status == MotionTableFileStatus::Ok) ApplyMotionTableFile(result.data, items);
  return result;
}

MotionTableFileReadResult LoadMotionTableText(const std::string& path, std::string& text,
                                              Language language) {
  MotionTableFileReadResult result;
  std::string error;
  // An oversized file comes back cut one byte past the bound, which the parser refuses.
  if (ReadFileBounded(path, kMotionTableFileMaxBytes, text, &error) ==
      BoundedReadStatus::CannotOpen) {
    // The status stays CannotOpen, its default value.
    result.message = FileOpenFailedText(path, error, language);
    return result;
  }
  result.status = MotionTableFileStatus::Ok;
  return result;
}

MotionTableFileReadResult ReadMotionTableFile(const std::string& path, Language language) {
  std::string text;
  MotionTableFileReadResult loaded = LoadMotionTableText(path, text, language);
  if (loaded.status != MotionTableFileStatus::Ok) return loaded;
  // The parse reads text, the local copy filled by the load.
  return ParseMotionTableFile(text, language);
}

}  // namespace velmora
