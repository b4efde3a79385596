// velmora-cli backup, restore and diff against the simulator: a backup of changed drives
// restored into a bus at its defaults reads back equal, single changes show in the diff,
// an unplugged drive leaves a backup that says so, and a restore that cannot be trusted
// sends no setting.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/drive/DriveOps.h"
#include "core/io/IoTables.h"
#include "core/params/ParameterTable.h"
#include "core/fleet/BackupFolder.h"
#include "core/files/Sha256.h"
#include "core/link/Link.h"
#include "core/stores/Stores.h"
#include "core/table/PosTable.h"
#include "sim/SimBus.h"
#include "tests/common/FileBytes.h"
#include "tests/pty/cli_run.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kGetSlaveInfo = 18;

PosTableItem MakeItem(std::uint16_t cmd, std::int32_t pos) {
  PosTableItem item{};
  item.cmd = cmd;
  item.pos = pos;
  item.lowPps = 100;
  item.highPps = 20000;
  item.accel = 20;
  item.decel = 30;
  item.jpTable = item.conJpt0 = item.conJpt1 = item.conJpt2 = 0xFFFF;
  item.loopJpt = item.loopClr = 0xFFFF;
  return item;
}

sim::SimOptions ThreeDrives() {
  sim::SimOptions options;
  options.drives = {1, 3, 7};
  return options;
}

class FleetCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAllStores();
    std::string error;
    ASSERT_TRUE(m_bus.Start(&error)) << error;
    ASSERT_TRUE(m_fresh.Start(&error)) << error;
    char pattern[] = "/tmp/velmora-fleetcli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    ASSERT_EQ(OpenCommPort(m_bus.SlavePath(), 115200), 1);
  }
  void TearDown() override {
    CloseCommPort();
    fs::remove_all(m_dir);
    ResetAllStores();
  }

  // Runs the CLI on `bus`; the test's own link lets go of the line meanwhile and then opens
  // `bus` for the test's next requests.
  CliResult Run(sim::SimBus& bus, std::vector<std::string> args) {
    CloseCommPort();
    args.insert(args.begin(), {"--port", bus.SlavePath()});
    CliResult r = RunCli(args);
    OpenCommPort(bus.SlavePath(), 115200);
    return r;
  }

  // Every drive of the open bus moved off its defaults in parameters, motor parameters, I/O
  // and table, and stored.
  static void ChangeEveryDrive() {
    for (const std::uint8_t id : {1, 3, 7}) {
      ASSERT_EQ(Darvix_SetParameter(id, 5, 100 - id), 1);
      ASSERT_EQ(Darvix_SetParameter(id, 2, 1000 + id), 1);
      ASSERT_EQ(Darvix_SetParameter(id, 104, 3 + id), 1);
      ASSERT_EQ(Darvix_SetIOAssignMap(id, 15, 14, 1), 1);  // INPUT0: Stop, high
      ASSERT_EQ(Darvix_SetIOAssignMap(id, 2, 17, 0), 1);   // output 2: User OUT0
      const PosTableItem first = MakeItem(1, 1000 * id);
      const PosTableItem last = MakeItem(0, -7 * id);
      ASSERT_EQ(Darvix_SetPosTableItem(id, 0, reinterpret_cast<const std::uint8_t*>(&first)), 1);
      ASSERT_EQ(Darvix_SetPosTableItem(id, 255, reinterpret_cast<const std::uint8_t*>(&last)), 1);
      ASSERT_EQ(Darvix_SaveAllParameters(id), 1);
    }
  }

  sim::SimBus m_bus{ThreeDrives()};
  sim::SimBus m_fresh{ThreeDrives()};
  fs::path m_dir;
};

TEST_F(FleetCli, RestoredIntoDefaultsDiffsEmptyAndSingleChangesShow) {
  ChangeEveryDrive();
  const std::string backup = (m_dir / "backup").string();
  const CliResult saved = Run(m_bus, {"backup", backup});
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_EQ(saved.out, "1\tsaved\n3\tsaved\n7\tsaved\n");

  // The fresh bus still differs from the backup: the diff says so before the restore.
  EXPECT_EQ(Run(m_fresh, {"diff", backup, "bus"}).exitCode, 1);
  const CliResult restored = Run(m_fresh, {"restore", backup});
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(restored.out,
            "1\trestored and verified\n3\trestored and verified\n7\trestored and verified\n");
  const CliResult same = Run(m_fresh, {"diff", backup, "bus"});
  EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
  EXPECT_EQ(same.out, "");
  // The restore was stored: a power cycle keeps it.
  ASSERT_TRUE(m_fresh.Unplug(3));
  ASSERT_TRUE(m_fresh.Plug(3));
  EXPECT_EQ(Run(m_fresh, {"diff", "bus", backup}).exitCode, 0);

  struct Change {
    const char* name;
    std::function<void()> apply;
    std::string line;  // the one line the diff of backup against bus prints
  };
  const PosTableItem changed = [] {
    PosTableItem item = MakeItem(1, 3000);
    item.highPps = 12345;
    return item;
  }();
  const std::vector<Change> changes = {
      {"parameter", [] { ASSERT_EQ(Darvix_SetParameter(3, 5, 42), 1); },
       "3\tparameter\t5\t" + std::string(ParameterNames[5]) + "\t97\t42\n"},
      {"I/O row", [] { ASSERT_EQ(Darvix_SetIOAssignMap(7, 16, 14, 0), 1); },
       "7\tio\tINPUT1\t0 NONE L\t14 " + std::string(InputFunctionName(14)) + " L\n"},
      {"table field",
       [&changed] {
         ASSERT_EQ(Darvix_SetPosTableItem(3, 0, reinterpret_cast<const std::uint8_t*>(&changed)), 1);
       },
       "3\ttable\t0\tHIGHPPS\t20000\t12345\n"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run(m_fresh, {"restore", backup}).exitCode, 0);
    c.apply();
    const CliResult diff = Run(m_fresh, {"diff", backup, "bus"});
    EXPECT_EQ(diff.exitCode, 1);
    EXPECT_EQ(diff.out, c.line);
  }
}

TEST_F(FleetCli, JsonOfBackupAndDiff) {
  ChangeEveryDrive();
  const std::string backup = (m_dir / "json").string();
  const CliResult saved = Run(m_bus, {"backup", backup, "--ids", "7,1", "--json"});
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_NE(saved.out.find("\"complete\": true"), std::string::npos) << saved.out;
  EXPECT_NE(saved.out.find("\"name\": \"drive-07.cmt\""), std::string::npos);
  EXPECT_EQ(saved.out.find("drive-03"), std::string::npos);
  ASSERT_EQ(Darvix_SetParameter(1, 5, 42), 1);
  const CliResult diff = Run(m_bus, {"diff", backup, "bus", "--json"});
  EXPECT_EQ(diff.exitCode, 1);
  EXPECT_NE(diff.out.find("\"onlyInSecond\": [\n    3\n  ]"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("\"kind\": \"parameter\""), std::string::npos);
  EXPECT_NE(diff.out.find("\"second\": \"42\""), std::string::npos);
}

TEST_F(FleetCli, UnpluggedDriveFailsItsBackupOnly) {
  ASSERT_TRUE(m_bus.Unplug(3));
  const std::string backup = (m_dir / "partial").string();
  const CliResult r = Run(m_bus, {"backup", backup, "--ids", "1,3,7"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("backup failed for drive 3"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(fs::path(backup) / "drive-03.cpd"));
  LoadedBackup loaded;
  std::string message;
  ASSERT_TRUE(LoadBackup(backup, {}, loaded, message)) << message;
  ASSERT_EQ(loaded.manifest.missing.size(), 1u);
  EXPECT_EQ(loaded.manifest.missing[0].id, 3);
  EXPECT_EQ(loaded.drives.size(), 2u);
}

TEST_F(FleetCli, RestoreThatCannotBeTrustedSendsNoSetting) {
  ChangeEveryDrive();
  const fs::path clean = m_dir / "clean";
  ASSERT_EQ(Run(m_bus, {"backup", clean.string()}).exitCode, 0);
  const std::string manifest = Slurp(clean / "manifest.json");

  const auto replaceFirst = [](std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    bool reachesBus;    // only the identity check needs the bus
    std::string error;  // part of the message on stderr
  };
  const std::vector<Case> cases = {
      {"damaged file",
       [&](const fs::path& dir) {
         const std::string bad = Slurp(dir / "drive-03.cpd") + "40:   1;\r\n";
         Spit(dir / "drive-03.cpd", bad);
         // The manifest vouches for the damaged bytes, so only the reader can catch them.
         Spit(dir / "manifest.json",
              replaceFirst(manifest, Sha256Hex(Slurp(clean / "drive-03.cpd")), Sha256Hex(bad)));
       },
       false, "drive 3, drive-03.cpd: 파일이 손상되어 열수 없습니다."},
      {"hash mismatch",
       [&](const fs::path& dir) {
         std::string table = Slurp(dir / "drive-07.cmt");
         const auto at = table.find("7000");
         ASSERT_NE(at, std::string::npos);
         table[at] = '8';
         Spit(dir / "drive-07.cmt", table);
       },
       false, "drive 7, drive-07.cmt: its SHA-256 differs from the manifest's"},
      {"path in the manifest",
       [&](const fs::path& dir) {
         Spit(dir / "manifest.json",
              replaceFirst(manifest, "\"drive-01.cid\"", "\"../drive-01.cid\""));
       },
       false, "manifest.json: drive 1: file name \"../drive-01.cid\" is not drive-01.cid"},
      {"another drive type",
       [&](const fs::path& dir) {
         Spit(dir / "manifest.json",
              replaceFirst(manifest, "\"driveType\": 1", "\"driveType\": 2"));
       },
       true, "drive 1: drive type 1 on the bus, 2 in the backup"},
      {"another motor",
       [&](const fs::path& dir) {
         Spit(dir / "manifest.json", replaceFirst(manifest, "\"motorCode\": 7", "\"motorCode\": 3"));
       },
       true, "on the bus, 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = m_dir / c.name;
    fs::copy(clean, dir);
    c.spoil(dir);
    m_bus.ClearRequests();
    const CliResult r = Run(m_bus, {"restore", dir.string()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    for (const sim::SimRequest& request : m_bus.Requests())
      EXPECT_EQ(request.command, kGetSlaveInfo) << "a setting was sent";
    if (!c.reachesBus) {
      EXPECT_TRUE(m_bus.Requests().empty());
    }
  }
}

TEST_F(FleetCli, DryRunChecksTheDrivesAndSendsNoSetting) {
  const fs::path backup = m_dir / "dry";
  ASSERT_EQ(Run(m_bus, {"backup", backup.string(), "--ids", "3,7"}).exitCode, 0);
  m_bus.ClearRequests();
  const CliResult r = Run(m_bus, {"restore", backup.string(), "--dry-run"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(m_bus.Requests().size(), 2u);
  for (const sim::SimRequest& request : m_bus.Requests()) EXPECT_EQ(request.command, kGetSlaveInfo);
  // A drive of the backup that is gone from the bus fails the check.
  ASSERT_TRUE(m_bus.Unplug(7));
  const CliResult gone = Run(m_bus, {"restore", backup.string(), "--dry-run"});
  EXPECT_EQ(gone.exitCode, 1);
  EXPECT_NE(gone.err.find("drive 7: "), std::string::npos) << gone.err;
}

TEST_F(FleetCli, BadArgumentsOpenNoPort) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"backup", "x", "--ids", "1,1"}, "named twice"},
      {{"backup", "x", "--ids", "0"}, "link device"},
      {{"backup", "x", "--ids", "1,,3"}, "drive ID"},
      {{"restore", "/nonexistent-velmora"}, "manifest.json"},
      {{"diff", "/nonexistent-velmora", "bus"}, "manifest.json"},
  };
  for (const auto& c : cases) {
    m_bus.ClearRequests();
    const CliResult r = Run(m_bus, c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args[0];
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_TRUE(m_bus.Requests().empty());
  }
}

TEST(FleetFirmware, KeepSettingsBringsBackWhatTheDownloadReset) {
  ResetAllStores();
  sim::SimOptions options;
  options.drives = {3, 5};
  options.resetOnDownload = true;
  sim::SimBus bus(options);
  std::string error;
  ASSERT_TRUE(bus.Start(&error)) << error;
  char pattern[] = "/tmp/velmora-keep-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::string image(4096, '\x5a');
  Spit(dir / "fw.bin", image);

  ASSERT_EQ(OpenCommPort(bus.SlavePath(), 115200), 1);
  ASSERT_EQ(Darvix_SetParameter(3, 5, 77), 1);
  ASSERT_EQ(Darvix_SetParameter(3, 104, 5), 1);
  ASSERT_EQ(Darvix_SetIOAssignMap(3, 15, 14, 1), 1);
  const PosTableItem item = MakeItem(1, 4242);
  ASSERT_EQ(Darvix_SetPosTableItem(3, 9, reinterpret_cast<const std::uint8_t*>(&item)), 1);
  ASSERT_EQ(Darvix_SaveAllParameters(3), 1);
  const auto before = *bus.Drive(3);
  const auto untouched = *bus.Drive(5);
  CloseCommPort();

  const std::string backup = (dir / "kept").string();
  const CliResult r = RunCli({"--port", bus.SlavePath(), "firmware", "drive", "3",
                              (dir / "fw.bin").string(), "--keep-settings", "--backup-dir", backup});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("backup: " + backup), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("restored\tparameter\t5\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("restored\tmotor\t104\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("restored\tio\tINPUT0\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("restored\ttable\t9\tPOS\t4242\t0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3\trestored and verified\n"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(fs::path(backup) / "manifest.json"));

  // Working and ROM copies are back, the image is in the flash, the other drive untouched.
  const auto after = *bus.Drive(3);
  EXPECT_EQ(after.params, before.params);
  EXPECT_EQ(after.romParams, before.romParams);
  EXPECT_EQ(after.motorParams, before.motorParams);
  EXPECT_EQ(after.romMotorParams, before.romMotorParams);
  EXPECT_EQ(after.ioFunction, before.ioFunction);
  EXPECT_EQ(after.romIoFunction, before.romIoFunction);
  EXPECT_EQ(after.items, before.items);
  EXPECT_EQ(after.flash.size(), image.size() / 4);
  EXPECT_EQ(bus.Drive(5)->params, untouched.params);

  // Without the option the same download leaves the drive at its defaults.
  const CliResult plain =
      RunCli({"--port", bus.SlavePath(), "firmware", "drive", "3", (dir / "fw.bin").string()});
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(bus.Drive(3)->params, before.params);
  fs::remove_all(dir);
  ResetAllStores();
}

}  // namespace
}  // namespace velmora::testing
