// The backup manifest is outside input: what it may say, and the motor parameter file.

#include <gtest/gtest.h>

#include <string>

#include "core/fleet/BackupFolder.h"
#include "core/params/MotorFile.h"

namespace velmora {
namespace {

// Builds a drive entry whose file names come from BackupFileName for each kind. Each hash is 64
// 'a' characters, a well-formed 64-digit hex string, so the entry passes the manifest's name and
// hash checks.
ManifestDrive Drive(int id) {
  ManifestDrive d;
  d.id = id;
  d.driveType = 1;
  d.firmware = "2.0.5";
  d.motorCode = 7;
  d.motorName = "60A";
  for (int k = 0; k < kBackupFileKinds; ++k)
    d.files[k] = {BackupFileName(id, static_cast<BackupFileKind>(k)), std::string(64, 'a')};
  return d;
}

// Drives 1 and `second` are saved and drive 3 is listed as missing. Good(1) therefore produces a
// manifest with drive 1 saved twice.
std::string Good(int second = 12) {
  Manifest m;
  m.tool = ToolVersionText();
  m.time = "2026-12-15T13:30:00Z";
  m.drives = {Drive(1), Drive(second)};
  m.missing = {{3, "no answer"}};
  return FormatManifest(m);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced. If `from` is absent, the test fails and the text comes
  // back unchanged.
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(FleetManifest, RoundTrip) {
  Manifest m;
  std::string message;
  ASSERT_TRUE(ParseManifest(Good(), m, message)) << message;
  ASSERT_EQ(m.drives.size(), 2u);
  // files[2] of the second drive is its .cmt file.
  EXPECT_EQ(m.drives[1].files[2].name, "drive-12.cmt");
  EXPECT_EQ(m.missing[0].reason, "no answer");
  // Drive numbers are padded to two digits: 7 becomes drive-07.
  EXPECT_EQ(BackupFileName(7, BackupFileKind::Motor), "drive-07.motor.txt");
}

TEST(FleetManifest, BadManifestsAreRefusedWithAReason) {
  const struct {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"not JSON", "{\"drives\": [", "manifest.json: not a JSON object"},
      {"array", "[]", "manifest.json: not a JSON object"},
      {"other format", Replace(Good(), "velmora-fleet-backup", "x"),
       "manifest.json: not a velmora backup manifest"},
      {"id as text", Replace(Good(), "\"id\": 1,", "\"id\": \"1\","),
       "manifest.json: \"id\" is missing or not a whole number"},
      {"id out of range", Replace(Good(), "\"id\": 12,", "\"id\": 100,"),
       "manifest.json: \"id\" is outside 1 ... 99"},
      {"id twice", Good(1), "manifest.json: drive 1 appears twice"},
      {"missing also saved", Replace(Good(), "\"id\": 3,", "\"id\": 12,"),
       "manifest.json: drive 12 appears twice"},
      {"path as name", Replace(Good(), "\"drive-12.cpd\"", "\"/etc/passwd\""),
       "manifest.json: drive 12: file name \"/etc/passwd\" is not drive-12.cpd"},
      {"name of another drive", Replace(Good(), "\"drive-12.cpd\"", "\"drive-01.cpd\""),
       "manifest.json: drive 12: file name \"drive-01.cpd\" is not drive-12.cpd"},
      {"short hash", Replace(Good(), std::string(64, 'a'), "abc"),
       "manifest.json: drive 1: the sha256 of drive-01.cid is not 64 hexadecimal digits"},
      {"type as float", Replace(Good(), "\"driveType\": 1", "\"driveType\": 1.5"),
       "manifest.json: drive 1: \"driveType\" is missing or not a whole number"},
      {"deep", std::string(100000, '['), "manifest.json: nested deeper than a manifest is"},
      {"large", std::string(kManifestMaxBytes + 1, ' '), "manifest.json: larger than 1 MiB"},
  };
  // Each bad text must be refused with exactly its message. Changing the missing drive 3 to 12
  // collides with saved drive 12, so ids must be unique across saved and missing drives together.
  // A short hash is reported for drive 1's drive-01.cid, the first file checked.
  for (const auto& c : cases) {
    Manifest m;
    std::string message;
    EXPECT_FALSE(ParseManifest(c.text, m, message)) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
  }
}

TEST(FleetManifest, MotorFile) {
  DriveSnapshot s;
  // Parameter i gets i × 7, so every defined value fits in a byte and differs from its neighbours.
  for (int i = 0; i < kMotorParameterDefined; ++i) s.motor[i] = static_cast<std::uint8_t>(i * 7);
  const std::string text = FormatMotorFile(s.motor);
  const MotorFileReadResult back = ParseMotorFile(text);
  ASSERT_TRUE(back.ok) << back.message;
  EXPECT_EQ(back.values, s.motor);

  const struct {
    const char* name;
    std::string text;
    const char* message;
  } bad[] = {
      {"value too large", Replace(text, "\t14\r\n", "\t256\r\n"),
       "line 5: the value is not a whole number 0 ... 255"},
      {"sign", Replace(text, "\t14\r\n", "\t-1\r\n"), "line 5: the value is not a whole number 0 ... 255"},
      {"number outside", Replace(text, "102\t", "231\t"), "line 5: not a motor parameter number"},
      {"twice", Replace(text, "102\t", "101\t"), "line 5: parameter 101 appears twice"},
      {"cut short", text.substr(0, text.find("230\t")), "parameter 230 is missing"},
      {"no tabs", Replace(text, "\t14\r\n", " 14\r\n"), "line 5: not NUMBER<TAB>NAME<TAB>VALUE"},
  };
  for (const auto& c : bad) {
    const MotorFileReadResult into = ParseMotorFile(c.text);
    EXPECT_FALSE(into.ok) << c.name;
    EXPECT_EQ(into.message, c.message) << c.name;
  }
}

}  // namespace
}  // namespace velmora
