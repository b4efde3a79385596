/*
 * Maps language codes and locale names onto the two UI languages, and fills numbered placeholders
 * in user texts. Every comparison is ASCII-only, so the bytes of Korean text pass through
 * unchanged.
 */
#include "core/i18n/Language.h"

namespace velmora {
namespace {

// Only A to Z are lowered; every other byte, including UTF-8 lead bytes, comes back as it was.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

// The match is exact and case-sensitive, so "KO" or "en_US" gives nothing here, unlike
// LanguageForLocale.
std::optional<Language> ParseLanguage(std::string_view code) {
  if (code == "ko") return Language::Korean;
  if (code == "en") return Language::English;
  return std::nullopt;
}

const char* LanguageCode(Language language) {
  return language == Language::English ? "en" : "ko";
}

Language LanguageForLocale(std::string_view localeName) {
  // The language is what comes before the territory, code set or modifier: "ko" of
  // "ko_KR.UTF-8@euro", "C" of "C.UTF-8", "ko" of Windows' "ko-KR".
  const std::size_t end = localeName.find_first_of("_-.@");
  // With no separator present, end is npos and substr keeps the whole name.
  const std::string_view name = localeName.substr(0, end);
  // Case is ignored but length is not: "KOR" counts as Korean, while "Korea" gives English.
  if (name.empty() || name == "C" || name == "POSIX" || SameLetters(name, "ko") ||
      SameLetters(name, "kor") || SameLetters(name, "korean"))
    return Language::Korean;
  return Language::English;
}

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string text;
  text.reserve(pattern.size() + 16 * args.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '{' && i + 2 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
        pattern[i + 2] == '}') {
      // For "{2} of {1}" with args {"a","b"} the result is "b of a". "{5}" with two args gives n =
      // 4, fails n < size, and is copied as written. "{0}" never matches because the digit check
      // starts at '1'.
      const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (n < args.size()) {
        text += *(args.begin() + n);
        i += 2;
        continue;
      }
    }
    text += c;
  }
  return text;
}

}  // namespace velmora
