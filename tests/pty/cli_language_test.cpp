// velmora-cli's language: the locale and --lang choose Korean or English for the drive and link
// errors, which always carry their code; usage errors keep the "velmora-cli:" prefix.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/SimBus.h"
#include "tests/pty/cli_run.h"

namespace velmora::testing {
namespace {

// One row of the language table: the child's locale environment, an optional --lang, and whether
// English text is expected.
struct LanguageCase {
  const char* name;  // test name shown by ctest
  EnvChanges env;
  const char* lang;  // --lang, or nullptr for none
  bool english;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

// A nullopt removes the variable from the child's environment, while a value, even "", sets it;
// all three variables are always listed, so none leaks in from the machine running the tests.
EnvChanges Locale(std::optional<std::string> lcAll, std::optional<std::string> lcMessages,
                  std::optional<std::string> lang) {
  return {{"LC_ALL", std::move(lcAll)}, {"LC_MESSAGES", std::move(lcMessages)},
          {"LANG", std::move(lang)}};
}

// Only LANG decides in these three, since LC_ALL and LC_MESSAGES are removed.
const EnvChanges kKorean = Locale(std::nullopt, std::nullopt, "ko_KR.UTF-8");
const EnvChanges kC = Locale(std::nullopt, std::nullopt, "C");
const EnvChanges kEnglish = Locale(std::nullopt, std::nullopt, "en_US.UTF-8");

class CliLanguage : public ::testing::TestWithParam<LanguageCase> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_bus.Start(&error)) << error;
  }

  // --lang is inserted at the front after --port, so it comes first on the command line; c.env
  // replaces RunCli's default C locale.
  CliResult Run(std::vector<std::string> args) {
    const LanguageCase& c = GetParam();
    args.insert(args.begin(), {"--port", m_bus.SlavePath()});
    if (c.lang != nullptr) args.insert(args.begin(), {"--lang", c.lang});
    return RunCli(args, c.env);
  }

  static sim::SimOptions OneDrive() {
    sim::SimOptions options;
    options.drives = {3};
    return options;
  }

  sim::SimBus m_bus{OneDrive()};
};

// The servo is off, so the drive refuses the move with code 131.
TEST_P(CliLanguage, RefusedMoveNamesItsCodeInTheLanguage) {
  // The servo was never switched on, so the drive refuses the move with 131 and nothing goes to
  // stdout.
  const CliResult r = Run({"move", "3", "--inc", "100", "--speed", "1000"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty()) << r.out;
  const std::string expected =
      GetParam().english
          ? "error 131: Motion command refused\n   -the motor is already moving\n"
          : "error 131: 운전명령 실패\n   -현재모터가 운전중\n";
  // Only the start is compared, because more reason lines follow.
  EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
}

// No drive answers at ID 9: the link's no-reply error 160, its second line indented.
TEST_P(CliLanguage, TimeOutNamesItsCodeInTheLanguage) {
  // Only drive 3 exists, so the read from ID 9 times out.
  const CliResult r = Run({"param", "get", "9", "0"});
  EXPECT_EQ(r.exitCode, 1);
  const bool english = GetParam().english;
  const std::string head = english ? "error 160: Communication error.\n  The drive is powered off"
                                   : "error 160: 통신 에러입니다.\n  해당 드라이버의 전원이";
  EXPECT_EQ(r.err.substr(0, head.size()), head) << r.err;
}

// Usage errors are the CLI's own English in every language, with the program's prefix.
TEST_P(CliLanguage, UsageErrorKeepsThePrefix) {
  // The whole of stderr is compared, and the text is the same in every row of the table.
  const CliResult r = Run({"info", "100"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "velmora-cli: drive ID '100' is not a number from 0 to 99\n");
}

// In the table, --lang always decides when it is given. Without it, only an English locale gives
// English, while C and no locale at all give Korean. An empty LC_ALL is skipped, so LANG decides.
INSTANTIATE_TEST_SUITE_P(
    Table, CliLanguage,
    ::testing::Values(LanguageCase{"KoreanLocale", kKorean, nullptr, false},
                      LanguageCase{"CLocale", kC, nullptr, false},
                      LanguageCase{"EnglishLocale", kEnglish, nullptr, true},
                      LanguageCase{"KoreanLocaleLangKo", kKorean, "ko", false},
                      LanguageCase{"CLocaleLangKo", kC, "ko", false},
                      LanguageCase{"EnglishLocaleLangKo", kEnglish, "ko", false},
                      LanguageCase{"KoreanLocaleLangEn", kKorean, "en", true},
                      LanguageCase{"CLocaleLangEn", kC, "en", true},
                      LanguageCase{"EnglishLocaleLangEn", kEnglish, "en", true},
                      // LC_ALL outranks LC_MESSAGES, which outranks LANG.
                      LanguageCase{"LcAllOverLang",
                                   Locale("en_US.UTF-8", std::nullopt, "ko_KR.UTF-8"), nullptr,
                                   true},
                      LanguageCase{"LcMessagesOverLang",
                                   Locale(std::nullopt, "ko_KR.UTF-8", "en_US.UTF-8"), nullptr,
                                   false},
                      LanguageCase{"EmptyLcAllIsPassedOver",
                                   Locale("", std::nullopt, "en_US.UTF-8"), nullptr, true},
                      LanguageCase{"NoLocaleAtAll", Locale(std::nullopt, std::nullopt,
                                                           std::nullopt),
                                   nullptr, false}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

// Matching is exact and case-sensitive: "EN" and the empty string are refused like unknown codes,
// each with exit 2 and the value echoed back.
TEST(CliLanguageOption, UnknownLanguageIsAUsageError) {
  for (const char* lang : {"fr", "", "EN", "korean"}) {
    const CliResult r = RunCli({"--lang", lang, "info", "3"});
    EXPECT_EQ(r.exitCode, 2) << lang;
    EXPECT_EQ(r.err, "velmora-cli: --lang " + std::string(lang) + " is not ko or en\n") << lang;
  }
}

}  // namespace
}  // namespace velmora::testing
