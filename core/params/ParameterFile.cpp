#include "core/params/ParameterFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/files/AtomicFileWriter.h"

namespace velmora {

namespace {

constexpr const char* kDamagedCount = "파일이 손상되어 열수 없습니다.[%ld]";
constexpr const char* kDamagedNumber = "파일이 손상되어 열수 없습니다.[%d,%ld/%d]";

std::string DamagedCountText(long count) {
  char text[96];
  std::snprintf(text, sizeof text, kDamagedCount, count);
  return text;
}

std::string DamagedNumberText(int count, long number, int accepted) {
  char text[128];
  std::snprintf(text, sizeof text, kDamagedNumber, count, number, accepted);
  return text;
}

ParameterFileReadResult Damaged(std::string message, const ParameterFileData& data) {
  ParameterFileReadResult result;
  result.status = ParameterFileStatus::Damaged;
  result.message = std::move(message);
  result.data = data;
  return result;
}

// Text between the first and the second ':' (to the end when there is no second one).
std::string_view Field(std::string_view line) {
  const auto first = line.find(':');
  if (first == std::string_view::npos) return {};
  line.remove_prefix(first + 1);
  const auto second = line.find(':');
  return second == std::string_view::npos ? line : line.substr(0, second);
}

// True when the number at the start of `field` (white space, sign, digits) ends before the
// text does, so that a line cut at the length bound still holds the whole number.
bool NumberEndsWithin(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
  return i < field.size();
}

std::string OpenFailure(const std::string& path, const std::string& reason) {
  return "파일을 열 수 없습니다.\n" + path + "\n" + reason;
}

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
                                            const ParameterValueSource& source) {
  ParameterFileWriteResult result;
  result.path = ParameterFilePath(chosen);
  const std::string text = FormatParameterFile(source);
  std::string reason;
  result.ok = WriteFileAtomically(result.path, text, &reason);
  if (!result.ok) result.message = "파일을 저장할 수 없습니다.\n" + result.path + "\n" + reason;
  return result;
}

ParameterFileReadResult ParseParameterFile(std::string_view text) {
  ParameterFileData data;
  if (text.size() > kParameterFileMaxBytes) return Damaged(DamagedCountText(0), data);

  std::string line;
  line.reserve(kParameterFileLineKept);
  std::size_t pos = 0;
  while (pos < text.size()) {
    // One line: up to the next LF (or the end); CR dropped anywhere; beyond the bound dropped.
    auto end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line.clear();
    std::size_t i = pos;
    for (; i < end && line.size() < kParameterFileLineKept; ++i) {
      if (text[i] != '\r') line.push_back(text[i]);
    }
    bool cut = false;
    for (; i < end && !cut; ++i) cut = text[i] != '\r';
    pos = end + 1;

    if (!line.empty() && line[0] == '#') continue;
    // Only the tail of an over-long line may be dropped (a long comment after the value); a
    // number that runs past the bound would be read wrong, so the file counts as damaged.
    if (cut) {
      const std::string_view view(line);
      const bool countLine = line[0] == 'M';
      const bool whole = countLine ? NumberEndsWithin(Field(view))
                                   : view.find(':') != std::string_view::npos &&
                                         NumberEndsWithin(Field(view));
      if (!whole) return Damaged(DamagedCountText(data.count), data);
    }
    if (!line.empty() && line[0] == 'M') {
      data.count = ParseParameterText(Field(line));
      data.hasCount = true;
      if (data.count < 1 || data.count > kParameterCount) {
        return Damaged(DamagedCountText(data.count), data);
      }
      continue;
    }
    const std::string_view view(line);
    const std::int32_t number = ParseParameterText(view.substr(0, view.find(':')));
    if (number < 0 || number > kParameterCount) {
      return Damaged(DamagedNumberText(data.count, number, data.dataLines), data);
    }
    data.values[number] = ParseParameterText(Field(view));
    data.given[number] = true;
    ++data.dataLines;
  }

  // A file that does not give every value it promises applies nothing.
  if (!data.hasCount) return Damaged(DamagedCountText(0), data);
  for (int n = 0; n < data.count; ++n) {
    if (!data.given[n]) return Damaged(DamagedCountText(data.count), data);
  }
  ParameterFileReadResult result;
  result.status = ParameterFileStatus::Ok;
  result.data = data;
  return result;
}

ParameterFileReadResult ReadParameterFile(const std::string& path) {
  ParameterFileReadResult result;
  // Non-blocking open so that a FIFO or device name cannot hang the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.message = OpenFailure(path, std::strerror(errno));
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    result.message = OpenFailure(path, "not a regular file");
    return result;
  }
  // Read one byte past the bound so that an oversized file is recognised as such.
  std::string text;
  text.resize(kParameterFileMaxBytes + 1);
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      result.message = OpenFailure(path, std::strerror(err));
      return result;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return ParseParameterFile(text);
}

void ApplyParameterFile(const ParameterFileData& data,
                        const std::function<void(int number, std::int32_t value)>& store) {
  const int count = data.count < 0 ? 0 : (data.count > kParameterCount ? kParameterCount : data.count);
  for (int n = 0; n < count; ++n) {
    if (data.given[n]) store(n, data.values[n]);
  }
}

}  // namespace velmora
