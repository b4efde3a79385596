/*
 * Builds the file-message texts from the pair that Pick chooses for the language, joining heading,
 * path and reason with newlines. WriteTextFile passes the bytes to WriteFileAtomically and, only
 * when that fails, fills the message with the save-failure text and the writer's reason.
 */
#include "core/files/TextFile.h"

#include "core/files/AtomicFileWriter.h"

namespace velmora {
namespace {

constexpr TextPair kDamaged = {"파일이 손상되어 열수 없습니다.",
                               "The file is damaged and cannot be opened."};
constexpr TextPair kCannotOpen = {"파일을 열 수 없습니다.", "The file cannot be opened."};
constexpr TextPair kCannotSave = {"파일을 저장할 수 없습니다.", "The file cannot be saved."};
constexpr TextPair kCaption = {"메세지", "Message"};

}  // namespace

const char* FileDamagedText(Language language) { return Pick(kDamaged, language); }

std::string FileOpenFailedText(const std::string& path, const std::string& reason,
                               Language language) {
  return std::string(Pick(kCannotOpen, language)) + "\n" + path + "\n" + reason;
}

std::string FileSaveFailedText(const std::string& path, const std::string& reason,
                               Language language) {
  return std::string(Pick(kCannotSave, language)) + "\n" + path + "\n" + reason;
}

const char* FileMessageCaption(Language language) { return Pick(kCaption, language); }

TextFileWriteResult WriteTextFile(const std::string& path, std::string_view text,
                                  Language language) {
  TextFileWriteResult result;
  result.path = path;
  std::string reason;
  // path is recorded even on failure, and message stays empty on success, so a caller can test ok
  // alone.
  result.ok = WriteFileAtomically(path, text, &reason);
  if (!result.ok) result.message = FileSaveFailedText(path, reason, language);
  return result;
}

}  // namespace velmora
