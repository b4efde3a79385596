// The fleet's texts in both languages: the table itself, the format helper that fills them in,
// and the checks of a backup and of a restore saying the same thing in Korean and in English.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "core/drive/DriveState.h"
#include "core/fleet/BackupFolder.h"
#include "core/fleet/DriveSnapshot.h"
#include "core/fleet/FleetRestore.h"
#include "core/fleet/FleetTexts.h"
#include "core/i18n/Language.h"

namespace velmora {
namespace {

// Each char is cast to unsigned char first, because plain char may be signed and bytes of 0x80 and
// above would then compare below 0x80.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// How often each "{n}" occurs.
std::map<char, int> Placeholders(std::string_view text) {
  std::map<char, int> found;
  // The bound i + 2 < size keeps text[i + 2] in range. Only a single digit 1 to 9 between braces
  // counts, so "{12}" and "{0}" are not counted.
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
  // Arguments are matched by number, so "{2}개 중 {1}개" swaps their order. A placeholder with no
  // argument, here {3}, stays as written. "x{2}" shows that the scan reaches the last three
  // characters.
  for (const auto& c : cases) EXPECT_EQ(FormatText(c.pattern, {"a", "b"}), c.text) << c.name;
  // What an argument holds is never filled in again: a folder may be named "{2}".
  EXPECT_EQ(FormatText("{1}: {2}", {"{2}", "x"}), "{2}: x");
  EXPECT_EQ(FormatText("", {"a"}), "");
}

// A null text is turned into an empty view, so the non-empty checks fail instead of building a
// string_view from null.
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
    // The same placeholders must appear the same number of times in both languages, so FormatText
    // fills both alike.
    EXPECT_EQ(Placeholders(korean), Placeholders(english));
    EXPECT_EQ(FleetString(static_cast<FleetText>(i), Language::Korean), korean);
    EXPECT_EQ(FleetString(static_cast<FleetText>(i), Language::English), english);
  }
}

// A damaged manifest, refused before anything is sent: the same reason in either language.
TEST(FleetTexts, DamagedManifestIsRefusedInTheLanguageAskedFor) {
  Manifest good;
  good.tool = "velmora test";
  good.time = "2026-12-15T13:30:00Z";
  ManifestDrive drive;
  drive.id = 12;
  for (int k = 0; k < kBackupFileKinds; ++k)
    drive.files[k] = {BackupFileName(12, static_cast<BackupFileKind>(k)), std::string(64, 'a')};
  good.drives.push_back(drive);
  std::string renamed = FormatManifest(good);
  // 14 is the length of "\"drive-12.cpd\"", quotes included.
  renamed.replace(renamed.find("\"drive-12.cpd\""), 14, "\"x.cpd\"");
  std::string outside = FormatManifest(good);
  // 8 is the length of "\"id\": 12", and 100 lies outside the 1 ... 99 range.
  outside.replace(outside.find("\"id\": 12"), 8, "\"id\": 100");

  const struct {
    const char* name;
    std::string text;
    const char* english;
    const char* korean;
  } cases[] = {
      {"other format", "{\"format\": 7}", "manifest.json: not a velmora backup manifest",
       "manifest.json: velmora 백업 매니페스트가 아닙니다"},
      {"file name", renamed, "manifest.json: drive 12: file name \"x.cpd\" is not drive-12.cpd",
       "manifest.json: 드라이버 12: 파일 이름 \"x.cpd\"은(는) drive-12.cpd이어야 합니다"},
      {"ID outside", outside, "manifest.json: \"id\" is outside 1 ... 99",
       "manifest.json: \"id\" 값이 1 ... 99 범위를 벗어났습니다"},
  };
  for (const auto& c : cases) {
    for (const Language language : {Language::English, Language::Korean}) {
      Manifest m;
      std::string message;
      EXPECT_FALSE(ParseManifest(c.text, m, message, language)) << c.name;
      // Each damaged text is refused in both languages, with the message in the language that was
      // asked for.
      EXPECT_EQ(message, language == Language::English ? c.english : c.korean) << c.name;
    }
    Manifest m;
    std::string message;
    // Without a language argument, the message is the English one.
    ParseManifest(c.text, m, message);
    EXPECT_EQ(message, c.english) << c.name << ": English unless asked";
  }
}

// A damaged file inside a backup: the file format's own message follows the file language, so
// the English window shows no Korean and the Korean one no English around it.
TEST(FleetTexts, DamagedFileOfABackupIsToldInTheFileLanguage) {
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / "velmora-fleet-texts-damaged";
  // Anything left in this folder from an earlier run is removed first, so it cannot change what
  // LoadBackup finds.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  DriveSnapshot snapshot;
  snapshot.id = 3;
  snapshot.info.driveType = 1;
  DriveFiles files = FormatDriveFiles(snapshot);
  files.texts[0] += "40:   1;\r\n";  // a row past the parameters
  std::string message;
  ASSERT_TRUE(WriteDriveFiles(dir.string(), files, message)) << message;
  Manifest manifest;
  manifest.tool = "velmora test";
  manifest.time = "2026-12-16T13:30:00Z";
  manifest.drives.push_back(files.entry);
  // The manifest lists the written files, so loading gets as far as parsing the damaged .cpd file.
  ASSERT_TRUE(WriteManifest(dir.string(), manifest, message)) << message;

  LoadedBackup backup;
  EXPECT_FALSE(LoadBackup(dir.string(), {}, backup, message, Language::English, Language::English));
  // rfind(prefix, 0) == 0 holds only when the message begins with the prefix, so the text after it
  // may vary.
  EXPECT_EQ(message.rfind("drive 3, drive-03.cpd: The file is damaged", 0), 0u) << message;
  EXPECT_TRUE(IsAscii(message)) << message;
  // With both languages Korean, the prefix and the file's own message are both in Korean.
  EXPECT_FALSE(LoadBackup(dir.string(), {}, backup, message, Language::Korean, Language::Korean));
  EXPECT_EQ(message.rfind("드라이버 3, drive-03.cpd: 파일이 손상되어 열수 없습니다.", 0), 0u) << message;
  std::filesystem::remove_all(dir);
}

TEST(FleetTexts, RestoreCheckAndDiffLinesInBothLanguages) {
  DriveSnapshot expected;
  expected.id = 3;
  expected.info.driveType = 1;
  expected.info.motor = 2;
  // Each copy differs from the backup in one field only, so each mismatch line reports just that
  // field.
  DriveRecord otherType = expected.info;
  otherType.driveType = 2;
  DriveRecord otherMotor = expected.info;
  otherMotor.motor = 4;
  const std::string m2 = MotorName(2);
  const std::string m4 = MotorName(4);
  // Differences print as tab-separated fields: the kind word, the number or name, then the two
  // values.
  const SnapshotDifference table{SnapshotDifference::Kind::TableField, 7, "POS", "10", "20"};
  const SnapshotDifference io{SnapshotDifference::Kind::IoRow, 0, "IN1", "1 A 0", "2 B 1"};

  const struct {
    Language language;
    std::string type;
    std::string motor;
    std::string tableLine;
    std::string ioLine;
  } cases[] = {
      {Language::English, "drive 3: drive type 2 on the bus, 1 in the backup",
       "drive 3: motor 4 \"" + m4 + "\" on the bus, 2 \"" + m2 + "\" in the backup",
       "table\t7\tPOS\t10\t20", "io\tIN1\t1 A 0\t2 B 1"},
      {Language::Korean, "드라이버 3: 드라이버 종류가 버스에서는 2, 백업에서는 1입니다",
       "드라이버 3: 모터가 버스에서는 4 \"" + m4 + "\", 백업에서는 2 \"" + m2 + "\"입니다",
       "테이블\t7\tPOS\t10\t20", "I/O\tIN1\t1 A 0\t2 B 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LanguageCode(c.language));
    EXPECT_EQ(IdentityMismatchText(expected, otherType, c.language), c.type);
    EXPECT_EQ(IdentityMismatchText(expected, otherMotor, c.language), c.motor);
    // A record that matches the backup produces an empty text.
    EXPECT_EQ(IdentityMismatchText(expected, expected.info, c.language), "");
    EXPECT_EQ(DifferenceText(table, c.language), c.tableLine);
    EXPECT_EQ(DifferenceText(io, c.language), c.ioLine);
  }
  // The CLI passes no language and prints what it always printed.
  EXPECT_EQ(IdentityMismatchText(expected, otherType), cases[0].type);
  // With no language given, the output is the English text of cases[0].
  EXPECT_EQ(DifferenceText(table), cases[0].tableLine);
}

}  // namespace
}  // namespace velmora
