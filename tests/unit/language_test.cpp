/*
 * Checks language selection and the paired Korean and English texts: parsing language codes,
 * choosing a language from a locale, drive error messages and their detail lines, alarm texts and
 * reports, failure messages from a parameter read sweep over a scripted fake link, and the
 * messages of the file parsers and of open and save. Korean texts are pinned exactly, and calls
 * without a language must return them. English texts are checked by shape: non-empty, pure ASCII,
 * the same number of line breaks as the Korean, and fixed prefixes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/drive/SweepMessages.h"
#include "core/files/TextFile.h"
#include "core/io/IoFile.h"
#include "core/i18n/Language.h"
#include "core/link/DriveError.h"
#include "core/motion/FailureText.h"
#include "core/motion/StatusBits.h"
#include "core/params/DriveSettings.h"
#include "core/params/ParamReadSweep.h"
#include "core/params/ParameterFile.h"
#include "core/table/MotionTableFile.h"
#include "tests/unit/link_fake_port.h"

namespace velmora {
namespace {

// Any byte at or above 0x80 is part of a multibyte UTF-8 sequence, so English texts must not
// contain one.
bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Counts newline characters rather than lines. Comparing the counts makes English keep the Korean
// line breaks one for one.
long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// Matching is exact and case-sensitive, with no trimming: "KO", "en " and "e" all give nullopt.
TEST(Language, ParsesOnlyTheTwoCodes) {
  const struct {
    const char* text;
    std::optional<Language> language;
  } cases[] = {
      {"ko", Language::Korean}, {"en", Language::English}, {"", std::nullopt},
      {"KO", std::nullopt},     {"english", std::nullopt}, {"en ", std::nullopt},
      {"e", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLanguage(c.text), c.language) << c.text;
  EXPECT_STREQ(LanguageCode(Language::Korean), "ko");
  EXPECT_STREQ(LanguageCode(Language::English), "en");
}

// Korean is chosen for "ko" followed by an underscore, dot, hyphen or end of string, and also for
// "Korean_…", "kor_XX", C, C.UTF-8, POSIX and empty. Everything else, including "kok_IN" and "Cx",
// gives English.
TEST(Language, LocaleChoosesKoreanForKoreanAndTheCLocale) {
  const struct {
    const char* locale;
    Language language;
  } cases[] = {
      {"ko_KR.UTF-8", Language::Korean},  {"ko_KR.eucKR", Language::Korean},
      {"ko", Language::Korean},           {"ko-KR", Language::Korean},  // Windows' spelling
      {"Korean_Korea.949", Language::Korean},
      {"C", Language::Korean},            {"C.UTF-8", Language::Korean},
      {"POSIX", Language::Korean},        {"", Language::Korean},
      {"en_US.UTF-8", Language::English}, {"en-GB", Language::English},
      {"de_DE@euro", Language::English},  {"ja_JP.UTF-8", Language::English},
      // Konkani and Kokborok start with "ko" but are not Korean.
      {"kok_IN", Language::English},      {"kor_XX", Language::Korean},
      {"Cx", Language::English},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageForLocale(c.locale), c.language) << c.locale;
}

// The Korean UI is fixed: these are its texts as they were before English came beside them.
const struct {
  int code;
  const char* korean;
} kKoreanDriveErrors[] = {
    {128, "수신한 Frame Type 명령을\n인식할수 없습니다."},
    {129, "수신한 데이터의 값이 정해진\n범위외의 데이터입니다."},
    {130, "수신된 Frame이 규격\n맞지 않은 데이터입니다."},
    {131, "운전명령 실패\n -현재모터가 운전중\n -정지명령중\n -Servo Off상태\n -기타 잘못된 운전명령"},
    {132, "RESET 실패\n -Servo On 상태\n -외부입력신호에 의해 이미 리셋상태임"},
    {133, "Servo On실패\n:알람 발생중 Servo On명령을 실행하려고 함"},
    {134, "Servo On실패\n:비상 정지중 Servo On명령을 실행하려고 함"},
    {135, "Servo On실패\n:외부 I/O로만 Servo On/Off할수 있음"},
    {136, "CRC에러"},
    {137, "포지션 테이블이 존재하지 않음"},
    {160, "통신 에러입니다.\n해당 드라이버의 전원이 꺼졌거나 통신케이블이 빠졌습니다."},
    {161, "QUBIX 통신 에러입니다.\nQUBIX의 전원이나 연결상태를 확인하세요."},
    {162, "연결된 드라이버가 없습니다."},
    {163, "드라이버에 부트로더가 존재하지 않습니다."},
    {164, "타임 오버 에러 입니다."},
};

// Each code is checked three ways: the default call, the explicit Korean call and the English
// text.
TEST(DriveErrorTexts, KoreanUnchangedAndEnglishKeepsItsLines) {
  for (const auto& c : kKoreanDriveErrors) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(DriveErrorMessage(c.code), c.korean);
    EXPECT_STREQ(DriveErrorMessage(c.code, Language::Korean), c.korean);
    const std::string english = DriveErrorMessage(c.code, Language::English);
    EXPECT_FALSE(english.empty());
    EXPECT_TRUE(IsAscii(english)) << english;
    EXPECT_EQ(Lines(english), Lines(c.korean)) << english;
  }
  // The first 23 characters cover the 22-letter headline and its newline, so the English headline
  // must end its first line.
  EXPECT_EQ(std::string(DriveErrorMessage(131, Language::English)).substr(0, 23),
            "Motion command refused\n");
  EXPECT_STREQ(CrcErrorText(), "CRC에러");
  EXPECT_STREQ(CrcErrorText(Language::English), "CRC error");
}

// The table covers codes 128 to 137 and 160 to 164, and the probes sit just outside both runs and
// far beyond them.
TEST(DriveErrorTexts, CodesOutsideTheTableAreEmptyInBothLanguages) {
  for (int code : {-1, 0, 1, 127, 138, 159, 165, 255, 1000}) {
    EXPECT_STREQ(DriveErrorMessage(code, Language::Korean), "") << code;
    EXPECT_STREQ(DriveErrorMessage(code, Language::English), "") << code;
  }
}

TEST(DriveErrorTexts, DetailLinesTakeTheLanguagesLabel) {
  // With no traffic, the ID line shows zero bytes and the history lines are empty.
  Link link;  // never opened: no last frame, an empty history
  const struct {
    Language language;
    const char* idLine;
  } cases[] = {
      {Language::Korean, "드라이버 ID 번호: 7,a0 [0 0 0 0 0 0]"},
      {Language::English, "Drive ID number: 7,a0 [0 0 0 0 0 0]"},
  };
  for (const auto& c : cases) {
    const std::string text = DriveErrorText(link, 160, 7, c.language);
    const std::string message = DriveErrorMessage(160, c.language);
    // ASSERT stops this case when the prefix differs, so the offsets taken below always assume the
    // message and its newline come first.
    ASSERT_EQ(text.substr(0, message.size() + 1), message + "\n");
    EXPECT_EQ(text.substr(message.size() + 1, std::string(c.idLine).size()), c.idLine);
    EXPECT_EQ(Lines(text), Lines(message) + 6);  // the ID line and five history lines
  }
  // Drive ID 0 (the link device) has no detail lines.
  EXPECT_EQ(DriveErrorText(link, 161, 0, Language::English),
            DriveErrorMessage(161, Language::English));
}

// The default call must return the Korean table entry. English keeps the same line count, and for
// every code but 0 starts with "Error No.<code>" and a blank line and ends in " Error".
TEST(AlarmTexts, KoreanTableUnchangedAndEnglishReadsWhole) {
  for (int code = 0; code < kAlarmTextCount; ++code) {
    SCOPED_TRACE(code);
    EXPECT_STREQ(AlarmText(code), AlarmTexts[code]);
    const std::string english = AlarmText(code, Language::English);
    EXPECT_EQ(Lines(english), Lines(AlarmTexts[code]));
    if (code == 0) continue;
    // rfind from position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(english.rfind("Error No." + std::to_string(code) + "\n\n ", 0), 0u) << english;
    EXPECT_EQ(english.substr(english.size() - 6), " Error") << english;
  }
  EXPECT_STREQ(AlarmTexts[3], "Error No.3\n\n NDERVOLT Error");
  const struct {
    int code;
    Language language;
    const char* report;
  } reports[] = {
      {3, Language::Korean, "Error No.3\n\n NDERVOLT Error\nDrive ID : 7"},
      {3, Language::English, "Error No.3\n\n UNDERVOLT Error\nDrive ID : 7"},
      {12, Language::English, "Error No.12\n\n MASTER-EEPROM Error\nDrive ID : 7"},
      {20, Language::English, "Error No.20\nDrive ID : 7"},
      {-1, Language::English, "Error No.-1\nDrive ID : 7"},
  };
  // A report is the alarm text plus a Drive ID line. Codes without text (20, -1) fall back to the
  // bare "Error No." line.
  for (const auto& r : reports) EXPECT_EQ(AlarmReportText(r.code, 7, r.language), r.report);
  EXPECT_STREQ(AlarmText(17, Language::English), "");
}

// Adds a zero-filled settings table to the fake link fixture, whose scripted line answers the
// sweep's requests.
class FailureTexts : public fake::FakeLinkTest {
 protected:
  DriveSettingsTable settings{};
};

// The first scripted reply is taken as data and the second is the drive's refusal 129. The sweep's
// message is then that code's text followed by the parameter number line, in the chosen language.
TEST_F(FailureTexts, SweepEndsInItsLanguage) {
  const struct {
    Language language;
    const char* refusal;
    const char* noReply;
  } cases[] = {
      {Language::Korean, "수신한 데이터의 값이 정해진\n범위외의 데이터입니다.\n파라미터 번호: 1",
       "통신 에러입니다.\n"},
      {Language::English, "A value in the received data is\noutside its allowed range.\n"
                          "Parameter number: 1",
       "Communication error.\n"},
  };
  ShortWaits();
  for (const auto& c : cases) {
    SCOPED_TRACE(LanguageCode(c.language));
    // The two replies are queued in order, one for each request the sweep sends.
    line->Script({fake::ReplyFrame({0xE0, 5, 0, 0, 0}, 1, 16), fake::ReplyFrame({129}, 1, 16)});
    ParamReadSweep refused(link, 1, settings);
    refused.SetLanguage(c.language);
    while (!refused.Finished()) refused.Tick();
    EXPECT_EQ(refused.Message(), c.refusal);
    // The refusal's own report, as a window shows it after the operation.
    EXPECT_EQ(DriveFailureText(link, kDriveRefused, c.language).substr(0, 10),
              std::string(DriveErrorMessage(129, c.language)).substr(0, 10));

    ParamReadSweep silent(link, 2, settings);  // nothing scripted: every request times out
    silent.SetLanguage(c.language);
    while (!silent.Finished()) silent.Tick();
    // Only the first line is fixed, and it is the opening of the time-out error text.
    EXPECT_EQ(silent.Message().rfind(c.noReply, 0), 0u) << silent.Message();
    // With these arguments the failure text is exactly the CRC error text of the language.
    EXPECT_EQ(SweepFailureText(link, -1, 2, -1, c.language), CrcErrorText(c.language));
  }
}

// A front end shows the code beside a machine's failure text: the refusal's, 160 after a
// time-out, none after a CRC failure or a clean end.
TEST_F(FailureTexts, MachineReportsTheCodeBehindItsFailure) {
  ShortWaits();
  const fake::Bytes bad = fake::WithBadCrc(fake::ReplyFrame({0xE0, 5, 0, 0, 0}, 1, 16));
  const struct {
    const char* name;
    std::vector<fake::Bytes> answers;  // to the first request and its resend
    int code;
  } cases[] = {
      {"refused", {fake::ReplyFrame({129}, 1, 16)}, 129},
      {"silent", {fake::Bytes{}}, kNoReplyError},
      {"bad CRC twice", {bad, bad}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fake::Bytes& answer : c.answers) line->Script({answer});
    ParamReadSweep sweep(link, 1, settings);
    // The code reads 0 before the sweep has run.
    EXPECT_EQ(sweep.ErrorCode(), 0);
    while (!sweep.Finished()) sweep.Tick();
    // All three cases end Failed, so only the code tells a CRC failure (0) from a refusal or a
    // time-out.
    EXPECT_EQ(sweep.GetState(), ParamReadSweep::State::Failed);
    EXPECT_EQ(sweep.ErrorCode(), c.code);
  }
}

// The file formats' damage texts: the headline follows the language, the detail after it keeps
// its numbers.
TEST(FileTexts, DamagedFilesAreReportedInEitherLanguage) {
  using Parse = std::string (*)(std::string_view, Language);
  // Lambdas without captures convert to the plain function pointer Parse, so one table can hold
  // all three parsers.
  const Parse parameters = [](std::string_view t, Language l) {
    return ParseParameterFile(t, l).message;
  };
  const Parse io = [](std::string_view t, Language l) { return ParseIoFile(t, l).message; };
  const Parse table = [](std::string_view t, Language l) {
    return ParseMotionTableFile(t, l).message;
  };
  const struct {
    const char* name;
    Parse parse;
    const char* text;
    const char* korean;
    const char* english;
  } cases[] = {
      {"parameter count out of range", parameters, "M:40\n",
       "파일이 손상되어 열수 없습니다.[40]", "The file is damaged and cannot be opened.[40]"},
      {"parameter file cut short", parameters, "M:2\n0:1;\n1:7",
       "파일이 손상되어 열수 없습니다.[2,1/1]",
       "The file is damaged and cannot be opened.[2,1/1]"},
      {"I/O number past the rows", io, "I:99:0:0\n", "파일이 손상되어 열수 없습니다.IN-N[99]",
       "The file is damaged and cannot be opened.IN-N[99]"},
      {"I/O outputs missing", io, "I:0:1:1\n", "OUT-Logic 내용이 누락되었습니다.[0]",
       "OUT-Logic entry is missing.[0]"},
      {"I/O input 0 missing", io, "I:1:1:1\nO:0:1:1\n", "IN-Logic 내용이 누락되었습니다.[0 1]",
       "IN-Logic entry is missing.[0 1]"},
      {"motion table without rows", table, "#only a comment\n",
       "파일이 손상되어 열수 없습니다.\nthe file holds no item row",
       "The file is damaged and cannot be opened.\nthe file holds no item row"},
      {"motion table naming its line", table, "#head\n0 1 2\n",
       "파일이 손상되어 열수 없습니다.\n2번째 줄: the row has 3 numbers",
       "The file is damaged and cannot be opened.\nline 2: the row has 3 numbers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string korean = c.parse(c.text, Language::Korean);
    const std::string english = c.parse(c.text, Language::English);
    // Only the headline and the detail right after it are compared, so longer messages still pass.
    EXPECT_EQ(korean.substr(0, std::string(c.korean).size()), c.korean);
    EXPECT_EQ(english.substr(0, std::string(c.english).size()), c.english);
    EXPECT_TRUE(IsAscii(english)) << english;
  }
}

TEST(FileTexts, OpenAndSaveFailuresNameThePathInEitherLanguage) {
  // The folder does not exist, so both the read and the write fail.
  const std::string missing = "/nonexistent-velmora-folder/a.cpd";
  const struct {
    Language language;
    const char* open;
    const char* save;
  } cases[] = {
      {Language::Korean, "파일을 열 수 없습니다.\n", "파일을 저장할 수 없습니다.\n"},
      {Language::English, "The file cannot be opened.\n", "The file cannot be saved.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LanguageCode(c.language));
    const std::string opened = ReadParameterFile(missing, c.language).message;
    // The failure text is the headline, the path and a newline.
    EXPECT_EQ(opened.rfind(std::string(c.open) + missing + "\n", 0), 0u) << opened;
    const std::string written = WriteTextFile(missing, "x", c.language).message;
    EXPECT_EQ(written.rfind(std::string(c.save) + missing + "\n", 0), 0u) << written;
  }
  // Callers that pass no language keep the Korean UI's texts.
  EXPECT_EQ(ReadIoFile("/nonexistent-velmora-folder/a.cid").message.rfind("파일을 열 수", 0), 0u);
  // The Korean caption is the same string as the constant.
  EXPECT_STREQ(FileMessageCaption(Language::Korean), kFileMessageCaption);
  EXPECT_STREQ(FileMessageCaption(Language::English), "Message");
}

}  // namespace
}  // namespace velmora
