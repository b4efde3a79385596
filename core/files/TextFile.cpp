#include "core/files/TextFile.h"

#include "core/files/AtomicFileWriter.h"

namespace velmora {

TextFileWriteResult WriteTextFile(const std::string& path, std::string_view text) {
  TextFileWriteResult result;
  result.path = path;
  std::string reason;
  result.ok = WriteFileAtomically(path, text, &reason);
  if (!result.ok) result.message = "파일을 저장할 수 없습니다.\n" + path + "\n" + reason;
  return result;
}

}  // namespace velmora
