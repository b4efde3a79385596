// The fleet step machines ticked against the in-process simulator: a drive unplugged in the
// middle of a backup, and backup files equal to what the dialogs' own reads and writers give.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/drive/DriveOps.h"
#include "core/fleet/BackupFolder.h"
#include "core/fleet/FleetBackup.h"
#include "core/fleet/FleetRestore.h"
#include "core/io/IoFile.h"
#include "core/io/IoReadSweep.h"
#include "core/params/DriveSettings.h"
#include "core/params/ParamReadSweep.h"
#include "core/params/ParameterFile.h"
#include "core/table/MotionTableFile.h"
#include "core/table/PosTable.h"
#include "core/table/PosTableTransfer.h"
#include "tests/common/FileBytes.h"
#include "tests/pty/sim_fixture.h"

namespace velmora::sim::testing {
namespace {

namespace fs = std::filesystem;

using ::velmora::testing::Slurp;

void RunToEnd(StepMachine& machine) {
  while (!machine.Finished()) machine.Tick();
}

class FleetSim : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    char pattern[] = "/tmp/velmora-fleetsim-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    SimOptions options;
    options.drives = {1, 3, 7};
    Open(options);
  }
  void TearDown() override {
    fs::remove_all(m_dir);
    SimFixture::TearDown();
  }
  fs::path m_dir;
};

TEST_F(FleetSim, DriveUnpluggedMidBackupIsMissingAndTheOthersComplete) {
  // Leftovers of an older backup of drive 3 must not pass for this one.
  const fs::path folder = m_dir / "b";
  fs::create_directories(folder);
  std::ofstream(folder / "drive-03.cpd") << "old";

  FleetBackup backup(link, folder.string(), {1, 3, 7});
  int ticksOnThree = 0;
  while (!backup.Finished() && !(backup.CurrentDrive() == 3 && ++ticksOnThree > 60)) backup.Tick();
  ASSERT_EQ(backup.CurrentDrive(), 3);
  ASSERT_TRUE(Bus().Unplug(3));
  ShortWaits();
  while (!backup.Finished() && backup.CurrentDrive() == 3) backup.Tick();
  NormalWaits();
  RunToEnd(backup);

  ASSERT_EQ(backup.GetState(), StepMachine::State::Done) << backup.Message();
  EXPECT_FALSE(backup.AllSaved());
  ASSERT_EQ(backup.Outcomes().size(), 3u);
  EXPECT_TRUE(backup.Outcomes()[0].ok);
  EXPECT_FALSE(backup.Outcomes()[1].ok);
  EXPECT_TRUE(backup.Outcomes()[2].ok);
  for (const char* name : {"drive-03.cpd", "drive-03.cid", "drive-03.cmt", "drive-03.motor.txt"})
    EXPECT_FALSE(fs::exists(folder / name)) << name;

  LoadedBackup loaded;
  std::string message;
  ASSERT_TRUE(LoadBackup(folder.string(), {}, loaded, message)) << message;
  ASSERT_EQ(loaded.manifest.missing.size(), 1u);
  EXPECT_EQ(loaded.manifest.missing[0].id, 3);
  EXPECT_FALSE(loaded.manifest.missing[0].reason.empty());
  ASSERT_EQ(loaded.drives.size(), 2u);
  EXPECT_EQ(loaded.drives[0].id, 1);
  EXPECT_EQ(loaded.drives[1].id, 7);
  EXPECT_FALSE(LoadBackup(folder.string(), {3}, loaded, message));
  EXPECT_EQ(message, "drive 3: missing from this backup");
}

// A drive switched off since the last backup, and a backup stopped half-way, in the language
// the run is asked for: the outcomes, where the run left things and the load check say it in
// that language; the manifest's own reasons stay English, so a folder reads the same whoever
// wrote it. English is what the CLI passes (nothing).
TEST_F(FleetSim, MissingDriveAndStopSpeakTheLanguageAskedFor) {
  const struct {
    Language language;
    const char* saved;
    const char* held;       // {F}: the folder
    const char* unchanged;  // {F}
    const char* keptAt;     // the start of the line
    const char* missing;
    const char* interrupted;
  } cases[] = {
      {Language::English, "saved", "drive 3 is in the backup at {F} but was not saved this time",
       "the backup at {F} is unchanged", "the drives saved are kept at ",
       "drive 3: missing from this backup", "not backed up: the backup was interrupted"},
      {Language::Korean, "저장됨", "드라이버 3은(는) {F}의 백업에 있지만 이번에 저장되지 않았습니다",
       "{F}의 백업은 그대로입니다", "저장된 드라이버는 ", "드라이버 3: 이 백업에서 빠져 있습니다",
       "백업 안 됨: 백업이 중단되었습니다"},
  };
  const auto with = [](std::string text, const std::string& folder) {
    return text.replace(text.find("{F}"), 3, folder);
  };
  for (const auto& c : cases) {
    const fs::path folder = m_dir / LanguageCode(c.language);
    FleetBackup::Options options;
    options.language = c.language;
    FleetBackup first(link, folder.string(), {1, 3}, options);
    RunToEnd(first);
    ASSERT_TRUE(first.AllSaved()) << first.Message();
    EXPECT_EQ(first.Outcomes()[1].message, c.saved);
  }

  ASSERT_TRUE(Bus().Unplug(3));
  ShortWaits();
  for (const auto& c : cases) {
    SCOPED_TRACE(LanguageCode(c.language));
    const std::string folder = (m_dir / LanguageCode(c.language)).string();
    FleetBackup::Options options;
    options.language = c.language;
    FleetBackup backup(link, folder, {1, 3}, options);
    backup.SetLanguage(c.language);
    RunToEnd(backup);
    ASSERT_EQ(backup.GetState(), StepMachine::State::Done) << backup.Message();
    ASSERT_EQ(backup.Outcomes().size(), 2u);
    EXPECT_EQ(backup.Outcomes()[0].message, c.saved);
    EXPECT_FALSE(backup.Outcomes()[1].ok);
    EXPECT_EQ(backup.ReplacedDrivesText(folder), std::vector<std::string>{with(c.held, folder)});
    const std::vector<std::string> place = backup.PlaceText(folder);
    ASSERT_EQ(place.size(), 2u);
    EXPECT_EQ(place[0], with(c.unchanged, folder));
    EXPECT_EQ(place[1].rfind(c.keptAt + backup.PartialFolder(), 0), 0u) << place[1];

    LoadedBackup loaded;
    std::string message;
    EXPECT_FALSE(LoadBackup(backup.PartialFolder(), {3}, loaded, message, c.language));
    EXPECT_EQ(message, c.missing);
  }
  NormalWaits();

  for (const auto& c : cases) {
    SCOPED_TRACE(LanguageCode(c.language));
    const fs::path folder = m_dir / (std::string("stopped-") + LanguageCode(c.language));
    FleetBackup::Options options;
    options.language = c.language;
    FleetBackup backup(link, folder.string(), {1, 7}, options);
    while (!backup.Finished() && backup.CurrentDrive() != 7) backup.Tick();
    backup.Stop();
    ASSERT_EQ(backup.Outcomes().size(), 2u);
    EXPECT_EQ(backup.Outcomes()[0].message, c.saved);
    EXPECT_EQ(backup.Outcomes()[1].message, c.interrupted);
    LoadedBackup loaded;
    std::string message;
    ASSERT_TRUE(LoadBackup(backup.PartialFolder(), {}, loaded, message)) << message;
    ASSERT_EQ(loaded.manifest.missing.size(), 1u);
    EXPECT_EQ(loaded.manifest.missing[0].reason, cases[0].interrupted);
  }
}

TEST_F(FleetSim, FilesEqualWhatTheDialogsWrite) {
  const std::uint8_t id = 7;
  ASSERT_EQ(Darvix_SetParameter(link, id, 0, 3), 1);
  ASSERT_EQ(Darvix_SetParameter(link, id, 7, 1), 1);  // a logic flag
  ASSERT_EQ(Darvix_SetIOAssignMap(link, id, 20, 9, 1), 1);
  PosTableItem item{};
  item.cmd = 1;
  item.pos = -123456;
  item.accel = 5;
  item.decel = 6;
  item.pRatio = 65535;
  ASSERT_EQ(Darvix_SetPosTableItem(link, id, 200, reinterpret_cast<const std::uint8_t*>(&item)), 1);

  const fs::path folder = m_dir / "b";
  FleetBackup backup(link, folder.string(), {id});
  RunToEnd(backup);
  ASSERT_TRUE(backup.AllSaved()) << backup.Message();

  // The dialogs' way: read with their sweeps, save with their writers.
  ASSERT_EQ(link.Open(Bus().SlavePath(), 115200), 1);
  DriveSettingsTable settings{};
  ParamReadSweep params(link, id, settings);
  RunToEnd(params);
  IoReadSweep io(link, id, settings[id]);
  RunToEnd(io);
  MotionTable shown;
  shown.readDrive = id;
  PosTableTransfer table(link, id, PosTableTransfer::Mode::Read, shown);
  RunToEnd(table);
  ASSERT_EQ(table.GetState(), StepMachine::State::Done);
  shown.count = static_cast<std::int32_t>(kPosTableSize);
  const fs::path dialogs = m_dir / "dialogs";
  fs::create_directories(dialogs);
  ASSERT_TRUE(WriteParameterFile((dialogs / "p.cpd").string(), [&settings](int n) {
                return ReadParameterValue(settings, id, n);
              }).ok);
  ASSERT_TRUE(WriteIoFile((dialogs / "i.cid").string(), settings[id]).ok);
  ASSERT_TRUE(WriteMotionTableFile((dialogs / "t.cmt").string(), shown.items.data(), shown.count).ok);

  EXPECT_EQ(Slurp(folder / "drive-07.cpd"), Slurp(dialogs / "p.cpd"));
  EXPECT_EQ(Slurp(folder / "drive-07.cid"), Slurp(dialogs / "i.cid"));
  EXPECT_EQ(Slurp(folder / "drive-07.cmt"), Slurp(dialogs / "t.cmt"));
}

// A drive that stops answering in the middle of its restore fails alone: the next drive is
// still restored and verified, and the failed one is named with its reason.
// The pattern table of drive 3 is open (its table in the windows' store) when a backup of
// drive 1 runs: the backup reads into its own table, so the window's Save to ROM still writes
// drive 3's own items.
TEST_F(FleetSim, BackupBesideAnOpenTableLeavesTheWindowsTable) {
  const auto put = [this](std::uint8_t drive, std::int32_t pos) {
    PosTableItem item;
    item.cmd = 1;
    item.pos = pos;
    item.accel = 10;
    item.decel = 10;
    return Darvix_SetPosTableItem(link, drive, 0, reinterpret_cast<const std::uint8_t*>(&item));
  };
  ASSERT_EQ(put(3, 12345), 1);
  ASSERT_EQ(put(1, 777), 1);
  MotionTable shown;  // the open pattern table's
  PosTableTransfer open(link, 3, PosTableTransfer::Mode::Read, shown);
  RunToEnd(open);
  ASSERT_EQ(open.GetState(), StepMachine::State::Done);

  FleetBackup backup(link, (m_dir / "b").string(), {1});
  RunToEnd(backup);
  ASSERT_TRUE(backup.AllSaved()) << backup.Message();
  const std::int32_t shownPos = shown.items[0].pos;
  EXPECT_EQ(shownPos, 12345);
  EXPECT_EQ(shown.readDrive, 3);

  PosTableTransfer save(link, 3, PosTableTransfer::Mode::Write, shown);
  RunToEnd(save);
  ASSERT_EQ(save.GetState(), StepMachine::State::Done);
  PosTableItem back;
  ASSERT_EQ(Darvix_GetPosTableItem(link, 3, 0, reinterpret_cast<std::uint8_t*>(&back)), 1);
  const std::int32_t backPos = back.pos;
  EXPECT_EQ(backPos, 12345);
}

TEST_F(FleetSim, DriveLostMidRestoreFailsAloneAndTheNextIsRestored) {
  for (const std::uint8_t id : {1, 3}) ASSERT_EQ(Darvix_SetParameter(link, id, 5, 70), 1);
  FleetBackup backup(link, "", {1, 3});
  RunToEnd(backup);
  ASSERT_TRUE(backup.AllSaved());
  for (const std::uint8_t id : {1, 3}) ASSERT_EQ(Darvix_SetParameter(link, id, 5, 100), 1);

  FleetRestore restore(link, backup.Snapshots());
  while (!restore.Finished() && (restore.Checking() || restore.Progress() < 20)) restore.Tick();
  ASSERT_EQ(restore.CurrentDrive(), 1);
  ASSERT_TRUE(Bus().Unplug(1));
  ShortWaits();
  while (!restore.Finished() && restore.CurrentDrive() == 1) restore.Tick();
  NormalWaits();
  RunToEnd(restore);

  ASSERT_EQ(restore.GetState(), StepMachine::State::Done) << restore.Message();
  EXPECT_FALSE(restore.AllRestored());
  ASSERT_EQ(restore.Outcomes().size(), 2u);
  EXPECT_FALSE(restore.Outcomes()[0].ok);
  EXPECT_FALSE(restore.Outcomes()[0].message.empty());
  EXPECT_TRUE(restore.Outcomes()[1].ok);
  EXPECT_EQ(restore.Outcomes()[1].message, "restored and verified");
  EXPECT_EQ(DriveOf(3).params[5], 70);
  EXPECT_EQ(DriveOf(3).romParams[5], 70);
}

}  // namespace
}  // namespace velmora::sim::testing
