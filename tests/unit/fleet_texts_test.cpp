// The fleet's texts in both languages: the table itself and the format helper that fills them in.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "core/fleet/FleetTexts.h"
#include "core/i18n/Language.h"

namespace velmora {
namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// How often each "{n}" occurs.
std::map<char, int> Placeholders(std::string_view text) {
  std::map<char, int> found;
  for (std::size_t i = 0; i + 2 < text.size(); ++i)
    if (text[i] == '{' && text[i + 1] >= '1' && text[i + 1] <= '9' && text[i + 2] == '}')
      ++found[text[i + 1]];
  return found;
}

TEST(FormatText, FillsPlaceholdersByNumberNotByPlace) {
  const struct {
    const char* name;
    const char* pattern;
    std::string text;
  } cases[] = {
      {"in order", "{1} of {2}", "a of b"},
      {"reversed", "{2}개 중 {1}개", "b개 중 a개"},
      {"twice", "{1}-{1}", "a-a"},
      {"no argument for it", "{1} {3}", "a {3}"},
      {"not a placeholder", "{0} {x} {12} { 1} {", "{0} {x} {12} { 1} {"},
      {"at the very end", "x{2}", "xb"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatText(c.pattern, {"a", "b"}), c.text) << c.name;
  // What an argument holds is never filled in again: a folder may be named "{2}".
  EXPECT_EQ(FormatText("{1}: {2}", {"{2}", "x"}), "{2}: x");
  EXPECT_EQ(FormatText("", {"a"}), "");
}

TEST(FleetTexts, EveryEntryHasBothLanguagesWithTheSamePlaceholders) {
  const auto table = FleetTextTable();
  ASSERT_EQ(table.size(), static_cast<std::size_t>(FleetText::Count));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string_view korean = table[i].korean ? table[i].korean : "";
    const std::string_view english = table[i].english ? table[i].english : "";
    SCOPED_TRACE(std::to_string(i) + ": " + std::string(english));
    EXPECT_FALSE(korean.empty());
    EXPECT_FALSE(english.empty());
    EXPECT_NE(korean, english);
    EXPECT_TRUE(IsAscii(english));
    EXPECT_EQ(Placeholders(korean), Placeholders(english));
    EXPECT_EQ(FleetString(static_cast<FleetText>(i), Language::Korean), korean);
    EXPECT_EQ(FleetString(static_cast<FleetText>(i), Language::English), english);
  }
}

}  // namespace
}  // namespace velmora
