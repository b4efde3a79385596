/*
 * Writes, reads and checks .cid I/O assignment files. ParseIoFile splits the text into lines and
 * passes each line starting with 'I' or 'O' to TakeLine. TakeLine range-checks the number, the
 * function and the level, then records them in IoFileData. After the last line, every number from
 * 0 to the highest seen must have both values. ReadIoFile bounds the file size before parsing.
 * ApplyIoFile copies a good result into a settings record or into the dialog rows, and
 * FormatIoFile writes the text the parser reads.
 */
#include "core/io/IoFile.h"

#include <climits>
#include <cstdio>

#include "core/files/BoundedRead.h"
#include "core/io/IoTables.h"
#include "core/params/DriveSettings.h"

namespace velmora {

namespace {

// A kind's number missing from the file, with its number (and the highest input) after it.
constexpr TextPair kInputLogicMissing = {"IN-Logic 내용이 누락되었습니다.[%d %d]",
                                         "IN-Logic entry is missing.[%d %d]"};
constexpr TextPair kInputLevelMissing = {"IN-Level 내용이 누락되었습니다.[%d]",
                                         "IN-Level entry is missing.[%d]"};
constexpr TextPair kOutputLogicMissing = {"OUT-Logic 내용이 누락되었습니다.[%d]",
                                          "OUT-Logic entry is missing.[%d]"};
constexpr TextPair kOutputLevelMissing = {"Out-Level 내용이 누락되었습니다.[%d]",
                                          "Out-Level entry is missing.[%d]"};
// At -1 this fails every range check in TakeLine, and it prints as -1 in the damage text.
constexpr int kNotANumber = -1;

struct Kind {
  const char* prefix;  // "IN" or "OUT"
  int rows;            // numbers the table has rows for
  int maxFunction;
};
// maxFunction is the last valid function number: 32 for inputs, 23 for outputs. rows is 12 or 10,
// which is below IoFileData's 16 entries.
constexpr Kind kInput{"IN", kInputRows, kInputFunctionCount - 1};
constexpr Kind kOutput{"OUT", kOutputRows, kOutputFunctionCount - 1};

// The line stays 0 for the size bound and for missing numbers.
IoFileReadResult Damaged(std::string message, int line = 0) {
  IoFileReadResult result;
  result.status = IoFileStatus::Damaged;
  result.message = std::move(message);
  result.line = line;
  return result;
}

// Builds the damaged-file text followed by, for example, "IN-N[14]". snprintf cuts anything past
// 160 bytes.
std::string DamagedField(const Kind& kind, const char* field, int value, Language language) {
  char text[160];
  std::snprintf(text, sizeof text, "%s%s-%s[%d]", FileDamagedText(language), kind.prefix, field,
                value);
  return text;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// A decimal integer with optional blanks around it and an optional sign; kNotANumber for
// anything else (including a field past the length bound). Saturates at the int range.
int FieldNumber(std::string_view field) {
  // The length is checked before blanks are trimmed, so a short number padded past 1024 characters
  // is refused.
  if (field.size() > kIoFileFieldMax) return kNotANumber;
  std::size_t i = 0;
  while (i < field.size() && Blank(field[i])) ++i;
  std::size_t end = field.size();
  while (end > i && Blank(field[end - 1])) --end;
  bool negative = false;
  if (i < end && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  if (i == end) return kNotANumber;
  long long value = 0;
  for (; i < end; ++i) {
    if (field[i] < '0' || field[i] > '9') return kNotANumber;
    // Digits stop counting once value passes INT_MAX, so the long long cannot overflow.
    // "99999999999" clamps to INT_MAX, and with a '-' to INT_MIN. A lone sign reads as
    // kNotANumber.
    if (value <= INT_MAX) value = value * 10 + (field[i] - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Field `index` of a ':'-separated line; empty when the line has fewer fields.
std::string_view Field(std::string_view line, int index) {
  // For "I:3:5:1" and index 2, this drops "I:" and "3:" and returns "5".
  for (int i = 0; i < index; ++i) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    line.remove_prefix(colon + 1);
  }
  return line.substr(0, line.find(':'));
}

// Field index k exists when the line has at least k colons: "I:3" has field 1 but not field 2.
bool HasField(std::string_view line, int index) {
  int colons = 0;
  for (char c : line) colons += c == ':';
  return colons >= index;
}

// Checks one "I" or "O" line and records its pair; the damage text, or "" when it is good.
std::string TakeLine(std::string_view line, const Kind& kind, std::array<int, 16>& functions,
                     std::array<int, 16>& levels, int& highest, Language language) {
  // A missing field reads as kNotANumber, so it is reported through the same range checks.
  const auto number = [&](int index) {
    return HasField(line, index) ? FieldNumber(Field(line, index)) : kNotANumber;
  };
  // Numbers beyond the table's rows are refused as well: "I:12:0:0" fails with IN-N[12] because
  // inputs have 12 rows.
  const int n = number(1);
  // Numbers past the table's rows are refused too: the file must not reach beyond the rows.
  if (n < 0 || n >= kind.rows) return DamagedField(kind, "N", n, language);
  const int function = number(2);
  // A function above the kind's table is damage and is reported as "logic".
  if (function < 0 || function > kind.maxFunction)
    return DamagedField(kind, "logic", function, language);
  const int level = number(3);
  // The level must be exactly 0 or 1; anything else, including a missing field, is damage.
  if (level != 0 && level != 1) return DamagedField(kind, "level", level, language);
  // A later line for the same number overwrites the earlier one; a repeated number is not damage.
  functions[static_cast<std::size_t>(n)] = function;
  levels[static_cast<std::size_t>(n)] = level;
  if (n > highest) highest = n;
  return {};
}

// Formats that take one %d ignore b, since snprintf ignores extra arguments.
std::string Formatted(const char* format, int a, int b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

std::string IoFilePath(const std::string& chosen) {
  // The compare is case-sensitive: "a.cid" and "acid" are kept as they are, while "a.CID" becomes
  // "a.CID.cid".
  if (chosen.size() >= 3 && chosen.compare(chosen.size() - 3, 3, "cid") == 0) return chosen;
  return chosen + kIoFileExtension;
}

std::string FormatIoFile(const DriveSettingsRecord& record) {
  // Header lines start with '#', so ParseIoFile skips them when the file is read back.
  std::string text = "#INPUT SETTING\r\n#I:NO:LogicNo:Level[L:0,H:1]\r\n";
  char line[64];
  for (int n = 0; n < kInputRows; ++n) {
    std::snprintf(line, sizeof line, "I:%d:%d:%d\r\n", n, record.inputFunction[n],
                  record.inputLevel[n]);
    text += line;
  }
  text += "#OUTPUT SETTING\r\n#O:NO:LogicNo:Level[L:0,H:1]\r\n";
  for (int n = 0; n < kOutputRows; ++n) {
    std::snprintf(line, sizeof line, "O:%d:%d:%d\r\n", n, record.outputFunction[n],
                  record.outputLevel[n]);
    text += line;
  }
  return text;
}

IoFileWriteResult WriteIoFile(const std::string& chosen, const DriveSettingsRecord& settings,
                              Language language) {
  // FormatIoFile builds the whole text first, and WriteTextFile then writes it to the completed
  // path.
  return WriteTextFile(IoFilePath(chosen), FormatIoFile(settings), language);
}

IoFileReadResult ParseIoFile(std::string_view text, Language language) {
  if (text.size() > kIoFileMaxBytes) return Damaged(FileDamagedText(language));
  IoFileData data;
  std::string line;
  std::size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    // A last line without '\n' ends at the end of the text.
    auto end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    ++lineNo;
    line.clear();
    // Every CR is dropped, so both CR LF and bare LF files parse.
    for (std::size_t i = pos; i < end; ++i)
      if (text[i] != '\r') line.push_back(text[i]);
    pos = end + 1;
    // Blank lines are skipped, but they still count toward lineNo, so reported lines match the
    // file.
    if (line.empty()) continue;
    std::string message;
    // Only the first character decides. '#' lines and lines starting with any other character are
    // ignored, while a line such as "INPUT" is checked and fails at its N field.
    if (line[0] == 'I') {
      message = TakeLine(line, kInput, data.inputFunction, data.inputLevel, data.highestInput,
                         language);
    } else if (line[0] == 'O') {
      message = TakeLine(line, kOutput, data.outputFunction, data.outputLevel, data.highestOutput,
                         language);
    }
    // The first bad line stops the parse and reports its 1-based line.
    if (!message.empty()) return Damaged(std::move(message), lineNo);
  }

  // Every number up to the highest must be given; with the highest at 0 a file without any
  // line of a kind fails at number 0.
  for (int n = 0; n <= data.highestInput; ++n) {
    // Lines for inputs 0, 1 and 3 give a highest of 3. Input 2's function is still -1, so the
    // result is the missing-logic text with [2 3].
    if (data.inputFunction[n] == -1)
      return Damaged(Formatted(Pick(kInputLogicMissing, language), n, data.highestInput));
    if (data.inputLevel[n] == -1)
      return Damaged(Formatted(Pick(kInputLevelMissing, language), n));
  }
  for (int n = 0; n <= data.highestOutput; ++n) {
    if (data.outputFunction[n] == -1)
      return Damaged(Formatted(Pick(kOutputLogicMissing, language), n));
    if (data.outputLevel[n] == -1)
      return Damaged(Formatted(Pick(kOutputLevelMissing, language), n));
  }
  IoFileReadResult result;
  result.status = IoFileStatus::Ok;
  result.data = data;
  return result;
}

IoFileReadResult ReadIoFile(const std::string& path, Language language) {
  std::string text;
  std::string reason;
  // On CannotOpen, status keeps its CannotOpen default, and the message names the path and the
  // reason.
  switch (ReadFileBounded(path, kIoFileMaxBytes, text, &reason)) {
    case BoundedReadStatus::Ok: return ParseIoFile(text, language);
    case BoundedReadStatus::TooLarge: return Damaged(FileDamagedText(language));
    case BoundedReadStatus::CannotOpen: break;
  }
  IoFileReadResult result;
  result.message = FileOpenFailedText(path, reason, language);
  return result;
}

void ApplyIoFile(const IoFileData& data, DriveSettingsRecord& record) {
  // Meant for Ok results, in which every entry from 0 to the highest is set. The row bound also
  // stops at the table for any larger highest.
  for (int n = 0; n <= data.highestInput && n < kInputRows; ++n) {
    record.inputFunction[n] = static_cast<std::uint8_t>(data.inputFunction[n]);
    record.inputLevel[n] = static_cast<std::uint8_t>(data.inputLevel[n]);
  }
  for (int n = 0; n <= data.highestOutput && n < kOutputRows; ++n) {
    record.outputFunction[n] = static_cast<std::uint8_t>(data.outputFunction[n]);
    record.outputLevel[n] = static_cast<std::uint8_t>(data.outputLevel[n]);
  }
}

void ApplyIoFile(const IoFileData& data, IoTerminalRowSet& rows) {
  for (int n = 0; n <= data.highestInput && n < kInputRows; ++n) {
    rows[n].function = data.inputFunction[n];
    rows[n].level = data.inputLevel[n];
  }
  for (int n = 0; n <= data.highestOutput && n < kOutputRows; ++n) {
    // Output rows come after the 12 input rows in the row set.
    rows[kInputRows + n].function = data.outputFunction[n];
    rows[kInputRows + n].level = data.outputLevel[n];
  }
}

}  // namespace velmora
