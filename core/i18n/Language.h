#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The language of the texts core hands to a user. Korean is the tool's own UI and stays the
// default everywhere, so a caller that never passes a language sees what it always saw (the
// fleet's own texts, English from their start, default to English for the same reason).
enum class Language { Korean, English };

// "ko" or "en" (as --lang and the settings spell them); nothing for any other text.
std::optional<Language> ParseLanguage(std::string_view code);
// "ko" or "en".
const char* LanguageCode(Language language);

// The language for a locale name such as "ko_KR.UTF-8", "en_US", "ko-KR" (Windows) or "C":
// Korean for a Korean locale and for C, POSIX and the empty name (the tool's own UI);
// English for any other.
Language LanguageForLocale(std::string_view localeName);

// One user text in both languages. Tables of these keep the Korean byte for byte beside its
// English, so one lookup serves the GUI and the CLI.
struct TextPair {
  const char* korean;
  const char* english;
};

constexpr const char* Pick(const TextPair& text, Language language) {
  return language == Language::English ? text.english : text.korean;
}

// `pattern` with "{1}" ... "{9}" replaced by the first ... ninth argument. The numbers, not the
// order, tie a placeholder to its argument, so a Korean text may put them where Korean wants
// them. A placeholder without its argument, and every other brace, stays as written.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace velmora
