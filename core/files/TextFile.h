#pragma once

#include <string>
#include <string_view>

#include "core/i18n/Language.h"

namespace velmora {

// The texts every file format shares, in a language: "파일이 손상되어 열수 없습니다." (a damaged
// file; formats add their detail right after it), "파일을 열 수 없습니다." and "파일을 저장할 수
// 없습니다." with the path and the reason on lines of their own, and the "메세지" caption.
const char* FileDamagedText(Language language);
std::string FileOpenFailedText(const std::string& path, const std::string& reason,
                               Language language);
std::string FileSaveFailedText(const std::string& path, const std::string& reason,
                               Language language);
const char* FileMessageCaption(Language language);

// What writing one of the tool's text files gave: the path written and, on failure, the
// "파일을 저장할 수 없습니다." text with the path and the reason, for a "메세지" box or a CLI line.
struct TextFileWriteResult {
  bool ok = false;
  std::string path;
  std::string message;
};

// Writes `text` at `path` through the atomic writer: a failure leaves an existing file whole.
TextFileWriteResult WriteTextFile(const std::string& path, std::string_view text,
                                  Language language = Language::Korean);

}  // namespace velmora
