/*
 * Writes and reads the tab-separated motor parameter text for the defined rows. FormatMotorFile
 * emits two comment lines, then one NUMBER, NAME, VALUE row per defined index. ParseMotorFile
 * accepts that shape back, checking numbers, values, duplicates and completeness, and returns
 * either every value or the first problem. ApplyMotorFile hands a parsed set to a caller's store
 * one row at a time.
 */
#include "core/params/MotorFile.h"

namespace velmora {
namespace {

// A plain decimal count: digits only, at most nine.
bool ParseCount(std::string_view text, int& value) {
  // Nine digits at most keep the value below 1,000,000,000, so the int never overflows; an empty
  // field fails too.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

MotorFileReadResult Failed(int line, std::string message) {
  MotorFileReadResult result;
  result.line = line;
  result.message = std::move(message);
  return result;
}

}  // namespace

std::string FormatMotorFile(const MotorFileValues& values) {
  std::string text = "#MOTOR PARAMETER\r\n#NO\tNAME\tVALUE\r\n";
  for (int i = 0; i < kMotorParameterDefined; ++i) {
    text += std::to_string(MotorParameterNumber(i)) + "\t" + MotorParameterDefs[i].name + "\t" +
            std::to_string(values[i]) + "\r\n";
  }
  return text;
}

MotorFileReadResult ParseMotorFile(std::string_view text) {
  if (text.size() > kMotorFileMaxBytes) return Failed(0, "the file is larger than 64 KiB");
  MotorFileReadResult result;
  std::array<bool, kMotorParameterDefined> seen{};
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Without a final LF, end is the text size and pos passes it, which ends the loop; a final LF
    // leaves no extra empty line.
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::string where = "line " + std::to_string(lineNo) + ": ";
    const std::size_t tab1 = line.find('\t');
    // The NAME field between the two tabs is never checked; only the first field and everything
    // after the second tab are parsed, so a further tab makes the value fail ParseCount.
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos)
      return Failed(lineNo, where + "not NUMBER<TAB>NAME<TAB>VALUE");
    int number = 0;
    int value = 0;
    if (!ParseCount(line.substr(0, tab1), number) || number < kMotorParameterBase ||
        number >= MotorParameterNumber(kMotorParameterDefined))
      return Failed(lineNo, where + "not a motor parameter number");
    if (!ParseCount(line.substr(tab2 + 1), value) || value > 255)
      return Failed(lineNo, where + "the value is not a whole number 0 ... 255");
    // The range check above limits number to 100 ... 230, so index lies in 0 ... 130; 106 gives 6.
    const int index = number - kMotorParameterBase;
    if (seen[index])
      return Failed(lineNo, where + "parameter " + std::to_string(number) + " appears twice");
    seen[index] = true;
    result.values[index] = static_cast<std::uint8_t>(value);
  }
  for (int i = 0; i < kMotorParameterDefined; ++i) {
    if (!seen[i])
      return Failed(0, "parameter " + std::to_string(MotorParameterNumber(i)) + " is missing");
  }
  result.ok = true;
  return result;
}

void ApplyMotorFile(const MotorFileValues& values,
                    const std::function<void(int index, std::uint8_t value)>& store) {
  for (int i = 0; i < kMotorParameterDefined; ++i) store(i, values[i]);
}

}  // namespace velmora
