#pragma once

#include <string>
#include <string_view>

namespace velmora {

// What writing one of the tool's text files gave: the path written and, on failure, the
// "파일을 저장할 수 없습니다." text with the path and the reason, for a "메세지" box or a CLI line.
struct TextFileWriteResult {
  bool ok = false;
  std::string path;
  std::string message;
};

// Writes `text` at `path` through the atomic writer: a failure leaves an existing file whole.
TextFileWriteResult WriteTextFile(const std::string& path, std::string_view text);

}  // namespace velmora
