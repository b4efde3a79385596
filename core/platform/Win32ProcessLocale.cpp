#include "core/platform/ProcessLocale.h"

#include <windows.h>

namespace velmora {

std::string ProcessLocaleName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  std::string text;
  // Locale names are ASCII ("ko-KR"); anything else is dropped rather than guessed at.
  for (int i = 0; i + 1 < length && text.size() < 64; ++i)
    if (name[i] > 0 && name[i] < 128) text += static_cast<char>(name[i]);
  return text;
}

}  // namespace velmora
