#include "cli/TextOutput.h"

#include <cstdio>

#include "cli/CliContext.h"
#include "cli/Output.h"
#include "core/files/TextFile.h"

namespace velmora::cli {

int WriteTextOutput(const std::string& chosen, const std::string& text,
                    std::string (*pathFor)(const std::string&)) {
  if (chosen.empty()) {
    // A full disk or a closed pipe behind stdout is a failed dump, not a success.
    if (!WriteOut(text)) return OutputFailedExit();
    return kExitOk;
  }
  const TextFileWriteResult written = WriteTextFile(pathFor(chosen), text, TextLanguage());
  if (!written.ok) {
    std::fprintf(stderr, "%s\n", written.message.c_str());
    return kExitFileWrite;
  }
  std::printf("%s\n", written.path.c_str());
  return kExitOk;
}

}  // namespace velmora::cli
