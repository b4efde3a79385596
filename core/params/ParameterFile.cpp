#include "core/params/ParameterFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/files/AtomicFileWriter.h"
#include "core/files/BoundedRead.h"

namespace velmora {

namespace {

// The damaged-file text with "[%ld]" or "[%d,%ld/%d]" after it.
std::string DamagedCountText(long count, Language language) {
  char text[48];
  std::snprintf(text, sizeof text, "[%ld]", count);
  return FileDamagedText(language) + std::string(text);
}

std::string DamagedNumberText(int count, long number, int accepted, Language language) {
  char text[80];
  std::snprintf(text, sizeof text, "[%d,%ld/%d]", count, number, accepted);
  return FileDamagedText(language) + std::string(text);
}

ParameterFileReadResult Damaged(std::string message, const ParameterFileData& data) {
  ParameterFileReadResult result;
  result.status = ParameterFileStatus::Damaged;
  result.message = std::move(message);
  result.data = data;
  return result;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// A whole number as the file may write it: blanks, an optional sign, digits, blanks, and then
// the end of `text` or one of `stops`. `value` saturates at the 32-bit range; `inRange` says
// whether it had to. `rest` is what follows the number and its blanks.
struct WholeNumber {
  bool ok = false;
  bool inRange = true;
  std::int32_t value = 0;
  std::string_view rest;
};

WholeNumber ReadWholeNumber(std::string_view text, std::string_view stops) {
  WholeNumber number;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t digits = i;
  constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = std::min(magnitude * 10 + (text[i] - '0'), kCap + 1);
  }
  if (i == digits) return number;
  const std::int64_t value = negative ? -magnitude : magnitude;
  number.inRange = value >= std::numeric_limits<std::int32_t>::min() &&
                   value <= std::numeric_limits<std::int32_t>::max();
  number.value = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
  while (i < text.size() && IsBlank(text[i])) ++i;
  number.rest = text.substr(i);
  number.ok = number.rest.empty() || stops.find(number.rest[0]) != std::string_view::npos;
  return number;
}

// What may follow a value or the count: its ';' (and the comment after it) or a comment.
constexpr std::string_view kValueStops = ";#";

}  // namespace

std::string ParameterFilePath(const std::string& chosen) {
  if (chosen.size() >= 3 && chosen.compare(chosen.size() - 3, 3, "cpd") == 0) return chosen;
  return chosen + kParameterFileExtension;
}

std::string FormatParameterFile(const ParameterValueSource& source) {
  std::string text = "#PARAMETER\r\n#MAX PARAMETER NUMBER\r\n";
  char line[160];
  std::snprintf(line, sizeof line, "M:%d\r\n", kParameterCount);
  text += line;
  for (int n = 0; n < kParameterCount; ++n) {
    const long value = source(n);
    std::snprintf(line, sizeof line, "%2d:%10ld;\t\t#%s\r\n", n, value, ParameterNames[n]);
    text += line;
  }
  return text;
}

ParameterFileWriteResult WriteParameterFile(const std::string& chosen,
                                            const ParameterValueSource& source,
                                            Language language) {
  return WriteTextFile(ParameterFilePath(chosen), FormatParameterFile(source), language);
}

ParameterFileReadResult ParseParameterFile(std::string_view text, Language language) {
  ParameterFileData data;
  if (text.size() > kParameterFileMaxBytes) return Damaged(DamagedCountText(0, language), data);

  std::string line;
  line.reserve(kParameterFileLineKept);
  std::size_t pos = 0;
  while (pos < text.size()) {
    // One line: up to the next LF (or the end); CR dropped anywhere; beyond the bound dropped.
    auto end = text.find('\n', pos);
    const bool lastWithoutEnd = end == std::string_view::npos;
    if (lastWithoutEnd) end = text.size();
    // A text file never holds a NUL: one means the bytes are not what was written.
    const bool nul = std::memchr(text.data() + pos, '\0', end - pos) != nullptr;
    line.clear();
    std::size_t i = pos;
    for (; i < end && line.size() < kParameterFileLineKept; ++i) {
      if (text[i] != '\r') line.push_back(text[i]);
    }
    bool cut = false;
    for (; i < end && !cut; ++i) cut = text[i] != '\r';
    pos = end + 1;

    const std::string_view view(line);
    if (nul) return Damaged(DamagedCountText(data.count, language), data);
    if (!view.empty() && view[0] == '#') continue;
    // Files the tool writes have no blank lines; reading one as parameter 0 would corrupt it.
    if (std::all_of(view.begin(), view.end(), IsBlank)) continue;

    const auto colon = view.find(':');
    if (view[0] == 'M') {
      const WholeNumber count = colon == std::string_view::npos
                                    ? WholeNumber{}
                                    : ReadWholeNumber(view.substr(colon + 1), kValueStops);
      // Of an over-long line only a comment may be dropped, never a digit of the count.
      if (!count.ok || (cut && count.rest.empty())) {
        return Damaged(DamagedCountText(data.count, language), data);
      }
      data.count = count.value;
      data.hasCount = true;
      if (data.count < 1 || data.count > kParameterCount) {
        return Damaged(DamagedCountText(data.count, language), data);
      }
      continue;
    }

    if (colon == std::string_view::npos)
      return Damaged(DamagedCountText(data.count, language), data);
    const WholeNumber number = ReadWholeNumber(view.substr(0, colon), {});
    if (!number.ok) return Damaged(DamagedCountText(data.count, language), data);
    if (number.value < 0 || number.value > kParameterCount) {
      return Damaged(DamagedNumberText(data.count, number.value, data.dataLines, language),
                     data);
    }
    const WholeNumber value = ReadWholeNumber(view.substr(colon + 1), kValueStops);
    if (cut && (!value.ok || value.rest.empty())) {
      return Damaged(DamagedCountText(data.count, language), data);
    }
    // A file cut short ends in a data line without its line end and without its ';'.
    const bool whole = value.ok && value.inRange &&
                       (!lastWithoutEnd || (!value.rest.empty() && value.rest[0] == ';'));
    if (!whole)
      return Damaged(DamagedNumberText(data.count, number.value, data.dataLines, language), data);
    data.values[number.value] = value.value;
    data.given[number.value] = true;
    ++data.dataLines;
  }

  // A file that does not give every value it promises applies nothing.
  if (!data.hasCount) return Damaged(DamagedCountText(0, language), data);
  for (int n = 0; n < data.count; ++n) {
    if (!data.given[n]) return Damaged(DamagedCountText(data.count, language), data);
  }
  ParameterFileReadResult result;
  result.status = ParameterFileStatus::Ok;
  result.data = data;
  return result;
}

ParameterFileReadResult ReadParameterFile(const std::string& path, Language language) {
  std::string text;
  std::string error;
  // An oversized file comes back cut one byte past the bound, which the parser calls damaged.
  if (ReadFileBounded(path, kParameterFileMaxBytes, text, &error) ==
      BoundedReadStatus::CannotOpen) {
    ParameterFileReadResult result;
    result.message = FileOpenFailedText(path, error, language);
    return result;
  }
  return ParseParameterFile(text, language);
}

void ApplyParameterFile(const ParameterFileData& data,
                        const std::function<void(int number, std::int32_t value)>& store) {
  const int count = data.count < 0 ? 0 : (data.count > kParameterCount ? kParameterCount : data.count);
  for (int n = 0; n < count; ++n) {
    if (data.given[n]) store(n, data.values[n]);
  }
}

namespace {

// Parameter 0 comes first, so the speed rows are only judged against a valid index.
std::int32_t FileResolutionIndex(const ParameterFileData& data) {
  return data.given[0] ? data.values[0] : kDefaultResolutionIndex;
}

bool OutsideLimits(const ParameterFileData& data, int number, std::int32_t resolutionIndex,
                   ParameterValueFault& fault) {
  fault.number = number;
  fault.value = data.values[static_cast<std::size_t>(number)];
  ParameterLimitsForResolution(number, resolutionIndex, fault.lower, fault.upper);
  return fault.value < fault.lower || fault.value > fault.upper;
}

}  // namespace

std::optional<ParameterValueFault> FirstValueOutsideLimits(const ParameterFileData& data) {
  const int count = std::clamp<std::int32_t>(data.count, 0, kParameterCount);
  const std::int32_t resolutionIndex = FileResolutionIndex(data);
  for (int n = 0; n < count; ++n) {
    ParameterValueFault fault;
    if (data.given[n] && OutsideLimits(data, n, resolutionIndex, fault)) return fault;
  }
  return std::nullopt;
}

void MarkValuesOutsideLimits(const ParameterFileData& data,
                             std::array<bool, kParameterCount>& outside) {
  const int count = std::clamp<std::int32_t>(data.count, 0, kParameterCount);
  const std::int32_t resolutionIndex = FileResolutionIndex(data);
  for (int n = 0; n < count; ++n) {
    ParameterValueFault fault;
    if (data.given[n]) outside[n] = OutsideLimits(data, n, resolutionIndex, fault);
  }
}

}  // namespace velmora
