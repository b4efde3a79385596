#include "core/platform/ProcessLocale.h"

#include <cstdlib>
#include <cstring>

namespace velmora {

std::string ProcessLocaleName() {
  // The order setlocale() follows for messages: LC_ALL overrides LC_MESSAGES overrides LANG.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return std::string(value, strnlen(value, 64));
  }
  return {};
}

}  // namespace velmora
