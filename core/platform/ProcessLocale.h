#pragma once

#include <string>

#include "core/i18n/Language.h"

namespace velmora {

// The name of the locale the user runs this process in, for choosing a language: on POSIX the
// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty ("" when none is); on Windows
// the user's default locale ("ko-KR", "en-US"). At most 64 characters are kept.
std::string ProcessLocaleName();

// LanguageForLocale of ProcessLocaleName().
inline Language ProcessLanguage() { return LanguageForLocale(ProcessLocaleName()); }

}  // namespace velmora
