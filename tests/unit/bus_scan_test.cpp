// The bus scan over a scripted line: failure budget, repeated probes, end messages, seeding.

#include <set>
#include <string>

#include "core/drive/BusScan.h"
#include "core/drive/CommandLog.h"
#include "core/drive/DriveState.h"
#include "tests/unit/link_fake_port.h"

namespace velmora {
namespace {

using fake::Bytes;

class BusScanTest : public fake::FakeLinkTest {
 protected:
  void SetUp() override {
    FakeLinkTest::SetUp();
    ShortWaits();
  }

  static Bytes Info(int id, bool present) {
    // The reply's second payload byte marks the ID as present; a found drive's record then shows
    // driveType 1 and motor 7, as tested near the end.
    return fake::ReplyFrame({0, std::uint8_t(present ? 1 : 0), 2, 0, 5, 7}, std::uint8_t(id), 18);
  }

  // One answer per probe, IDs 1 ... 99; `silentBefore[id]` silent answers come first for that ID.
  void ScriptBus(const std::set<int>& drives, const std::multiset<int>& silentBefore = {}) {
    // Example: a silentBefore of {20, 20} scripts two empty answers for ID 20 before its info, so
    // ID 20 is probed three times.
    for (int id = 1; id <= 99; ++id) {
      for (std::size_t k = 0; k < silentBefore.count(id); ++k) line->Script({Bytes{}});
      line->Script({Info(id, drives.count(id) > 0)});
    }
  }

  // The caller's table and the selections it seeds (a window's; a job passes none).
  DriveRecordTable table{};
  DriveSelections selections;

  std::vector<int> ProbedIds() {
    std::vector<int> ids;
    // Byte 2 of each written request frame is the probed drive ID.
    for (const Bytes& frame : line->Written()) ids.push_back(frame[2]);
    return ids;
  }
};

TEST_F(BusScanTest, FiveFailuresSpreadOverTheBusDoNotEndTheScan) {
  // Five silent answers mean 99 probes plus 5 repeats, 104 frames in all, and the fifth failure
  // does not stop the scan. Every seeded selection takes 3, the lowest ID found.
  ScriptBus({3, 7}, {10, 20, 20, 50, 99});
  BusScan scan(link, table, selections);
  EXPECT_EQ(scan.Run(), BusScan::Outcome::Found);
  EXPECT_EQ(scan.Failures(), 5);
  EXPECT_EQ(scan.Message(), "2개의 드라이버가 연결되었습니다. ![3]");
  EXPECT_FALSE(scan.MessageIsError());
  const std::vector<int> ids = ProbedIds();
  ASSERT_EQ(ids.size(), 104u);  // each failed probe is repeated for the same ID
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 20), 3);
  EXPECT_EQ(ids.back(), 99);
  EXPECT_EQ(selections.Connected, 1);
  EXPECT_EQ(link.PortOpen(), 1);
  for (std::int32_t selection : {selections.CurDrive, selections.SeqDrive, selections.TestDrive,
                                 selections.ParamDrive, selections.IoDrive, selections.ReadDrive})
    EXPECT_EQ(selection, 3);
  EXPECT_EQ(selections.TestDrive2, 0);  // not seeded by the scan
}

TEST_F(BusScanTest, TheSixthFailedProbeEndsTheScanAndClosesThePort) {
  struct Case {
    const char* name;
    Bytes failure;  // one failed attempt's answer
    int answersPerProbe;
    std::string message;
  };
  // In the CRC case each failed probe consumes two scripted answers, so 12 bad frames make the six
  // failures.
  const Bytes bad = fake::WithBadCrc(Info(4, true));
  const Case cases[] = {
      {"silent link device", Bytes{}, 1,
       "QUBIX 통신 에러입니다.\nQUBIX의 전원이나 연결상태를 확인하세요."},
      {"bad CRC twice", bad, 2, "CRC에러"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table = {};
    selections = {};
    // A fresh line and a reopened link for each case keep the previous case's closed port and any
    // unread script from carrying over.
    line = std::make_shared<fake::FakePort::Line>();
    ASSERT_EQ(link.OpenWith(std::make_unique<fake::FakePort>(line)), 1);
    // IDs 1 to 3 answer and ID 4 then fails six times. The scan stops on ID 4 and reports nothing
    // connected, although ID 2 was found, and it closes the port.
    line->Script({Info(1, false), Info(2, true), Info(3, false)});
    for (int k = 0; k < 6 * c.answersPerProbe; ++k) line->Script({c.failure});
    BusScan scan(link, table, selections);
    EXPECT_EQ(scan.Run(), BusScan::Outcome::Failed);
    EXPECT_EQ(scan.Message(), c.message);
    EXPECT_TRUE(scan.MessageIsError());
    EXPECT_EQ(scan.CurrentId(), 4);
    EXPECT_EQ(selections.Connected, 0);
    EXPECT_EQ(link.PortOpen(), 0);
    EXPECT_EQ(table[2].driveType, 1);  // records probed so far keep their contents
  }
}

TEST_F(BusScanTest, NoDriveClosesThePort) {
  // With all 99 IDs absent, no selection is seeded and the port is closed.
  ScriptBus({});
  BusScan scan(link, table, selections);
  EXPECT_EQ(scan.Run(), BusScan::Outcome::NoDrive);
  EXPECT_EQ(scan.Message(), "연결된 드라이버가 없습니다.");
  EXPECT_TRUE(scan.MessageIsError());
  EXPECT_EQ(selections.Connected, 0);
  EXPECT_EQ(selections.CurDrive, 0);
  EXPECT_EQ(link.PortOpen(), 0);
}

TEST_F(BusScanTest, LateReplyIsNotTakenForTheNextDrive) {
  // ID 1's first probe is answered only during the wait of ID 2: that frame is stale.
  line->Script({Bytes{}, Info(1, true), fake::Cat(Info(1, true), Info(2, false))});
  for (int id = 3; id <= 99; ++id) line->Script({Info(id, false)});
  BusScan scan(link, table, selections);
  // ID 2's answer arrives behind a second ID 1 frame. That frame is counted stale and ID 2 keeps
  // driveType 0, so only ID 1 is found.
  EXPECT_EQ(scan.Run(), BusScan::Outcome::Found);
  EXPECT_EQ(scan.Message(), "1개의 드라이버가 연결되었습니다. ![1]");
  EXPECT_EQ(table[2].driveType, 0);
  EXPECT_EQ(link.StaleFrames(), 1u);
}

TEST_F(BusScanTest, RefusedProbeEndsTheScanWithItsText) {
  // The payload 128 answering ID 2 is a refusal: the scan ends without a retry, so only two frames
  // are written.
  line->Script({Info(1, false), fake::ReplyFrame({128}, 2, 18)});
  BusScan scan(link, table, selections);
  EXPECT_EQ(scan.Run(), BusScan::Outcome::Failed);
  EXPECT_EQ(scan.Message(), "수신한 Frame Type 명령을\n인식할수 없습니다.");
  EXPECT_EQ(line->Written().size(), 2u) << "a refusal is not probed again";
  EXPECT_EQ(link.PortOpen(), 0);
}

TEST_F(BusScanTest, EveryEndSpeaksTheScansLanguage) {
  struct Case {
    const char* name;
    std::set<int> drives;
    Bytes failure;  // answers for ID 1 before the bus script
    int failures;
    const char* korean;
    const char* english;
  };
  // Failures are scripted before the bus, so they fall on ID 1: six silent answers fail the scan
  // there, and one refusal ends it at once.
  const Case cases[] = {
      {"found", {2, 5}, {}, 0, "2개의 드라이버가 연결되었습니다. ![2]",
       "2 drive(s) connected. ![2]"},
      {"none", {}, {}, 0, "연결된 드라이버가 없습니다.", "No drive is connected."},
      {"silent link device", {}, Bytes{}, 6, nullptr,
       "QUBIX communication error.\nCheck the power and the connection of the QUBIX."},
      {"refused", {}, fake::ReplyFrame({128}, 1, 18), 1, nullptr,
       "The received frame type\nis not a known command."},
  };
  for (const Case& c : cases) {
    for (Language language : {Language::Korean, Language::English}) {
      const char* expected = language == Language::English ? c.english : c.korean;
      if (expected == nullptr) continue;  // the Korean of these has its own test above
      SCOPED_TRACE(std::string(c.name) + " " + LanguageCode(language));
      table = {};
      line = std::make_shared<fake::FakePort::Line>();
      ASSERT_EQ(link.OpenWith(std::make_unique<fake::FakePort>(line)), 1);
      for (int k = 0; k < c.failures; ++k) line->Script({c.failure});
      ScriptBus(c.drives);
      BusScan scan(link, table);
      scan.SetLanguage(language);
      scan.Run();
      EXPECT_EQ(scan.Message(), expected);
    }
  }
}

TEST_F(BusScanTest, LaterScanKeepsSelectionsThatNameAFoundDrive) {
  // A selection that names a found drive (7, 3) is kept; an absent one (9), an out-of-range one
  // (100) or zero is replaced by the lowest found ID, 3.
  selections.ReadDrive = 9;   // absent now
  selections.ParamDrive = 7;  // present
  selections.TestDrive = 100;
  selections.SeqDrive = 0;
  selections.IoDrive = 3;
  ScriptBus({3, 7});
  BusScan scan(link, table, selections);
  EXPECT_EQ(scan.Run(), BusScan::Outcome::Found);
  EXPECT_EQ(selections.ParamDrive, 7);
  EXPECT_EQ(selections.IoDrive, 3);
  EXPECT_EQ(selections.ReadDrive, 3);
  EXPECT_EQ(selections.TestDrive, 3);
  EXPECT_EQ(selections.SeqDrive, 3);
  EXPECT_EQ(selections.CurDrive, 3);
}

TEST_F(BusScanTest, AScanWithoutSelectionsFillsOnlyItsOwnTable) {
  ScriptBus({5});
  DriveRecordTable own{};
  BusScan scan(link, own);
  EXPECT_EQ(scan.Run(), BusScan::Outcome::Found);
  // A scan built without selections must work on the table it was given and leave the fixture's
  // table and selections untouched.
  EXPECT_EQ(&scan.Table(), &own);
  EXPECT_EQ(own[5].driveType, 1);
  EXPECT_EQ(own[5].motor, 7);
  EXPECT_EQ(CountPresentDrives(table), 0) << "another table is not touched";
  EXPECT_EQ(selections.CurDrive, 0);
  EXPECT_EQ(selections.ReadDrive, 0);
}

TEST_F(BusScanTest, EachProbeLogsTheScanLineThenTheCallLine) {
  std::vector<std::string> lines;
  // Each probe logs two lines. ID 1 is probed twice, so 100 probes give 200 lines, and each line
  // carries port number 4 and the ID.
  SetLogSink(link, [&](const std::string& text) { lines.push_back(text); });
  link.SetPortNo(4);
  line->Script({Bytes{}});  // ID 1 fails once and is probed again
  ScriptBus({1});
  BusScan scan(link, table, selections);
  scan.Run();
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines[0], "Darvix_GetSlaveInfo(4,1,&ver,&sub_ver1,&sub_ver2,&motor);");
  EXPECT_EQ(lines[1], "Darvix_GetSlaveInfo(4, 1, &DrvInfo,&MainVer,&SubVer1,&SubVer2,&Motor);");
  EXPECT_EQ(lines[2], lines[0]);
  EXPECT_EQ(lines[199], "Darvix_GetSlaveInfo(4, 99, &DrvInfo,&MainVer,&SubVer1,&SubVer2,&Motor);");
}

}  // namespace
}  // namespace velmora
