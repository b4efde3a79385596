// Backup, restore and diff of three drives on a line that loses and damages replies: inside a
// JobRetryScope they complete, and what they read and wrote is what the drives hold.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/drive/DriveOps.h"
#include "core/drive/StepMachine.h"
#include "core/fleet/BackupFolder.h"
#include "core/fleet/DriveSnapshot.h"
#include "core/fleet/FleetDiff.h"
#include "core/fleet/FleetBackup.h"
#include "core/fleet/FleetRestore.h"
#include "core/link/Link.h"
#include "core/table/PosTable.h"
#include "tests/common/TempDir.h"
#include "tests/pty/sim_fixture.h"

namespace velmora::sim::testing {
namespace {

namespace fs = std::filesystem;

void RunToEnd(StepMachine& machine) {
  while (!machine.Finished()) machine.Tick();
}

PosTableItem Item(std::int32_t pos) {
  PosTableItem item{};
  item.cmd = 1;
  item.pos = pos;
  item.highPps = 4000;
  item.accel = 20;
  item.decel = 30;
  item.jpTable = item.conJpt0 = item.conJpt1 = item.conJpt2 = 0xFFFF;
  item.loopJpt = item.loopClr = 0xFFFF;
  return item;
}

class FleetUnderFaults : public SimFixture {
 protected:
  void TearDown() override {
    if (!m_dir.empty()) fs::remove_all(m_dir);
    SimFixture::TearDown();
  }
  // Settings that differ per drive; `shift` gives a second, different set.
  void Configure(int shift) {
    for (const std::uint8_t id : kIds) {
      ASSERT_EQ(Darvix_SetParameter(link, id, 5, 60 + id + shift), 1);
      ASSERT_EQ(Darvix_SetIOAssignMap(link, id, 20, static_cast<std::uint16_t>(9 + shift), 1), 1);
      const PosTableItem item = Item(1000 * id + shift);
      ASSERT_EQ(Darvix_SetPosTableItem(link, id, static_cast<std::uint16_t>(10 + id),
                                       reinterpret_cast<const std::uint8_t*>(&item)),
                1);
    }
  }
  // What the snapshot holds equals what the simulated drive holds.
  void ExpectSameAsDrive(const DriveSnapshot& s) {
    SCOPED_TRACE("drive " + std::to_string(s.id));
    const SimDriveState drive = DriveOf(s.id);
    for (std::size_t n = 0; n < s.parameters.size(); ++n)
      EXPECT_EQ(s.parameters[n], drive.params[n]) << "parameter " << n;
    for (std::size_t t = 0; t < s.table.size(); ++t) {
      if (drive.itemPresent[t])
        EXPECT_EQ(std::memcmp(&s.table[t], drive.items[t].data(), kPosTableItemSize), 0)
            << "item " << t;
      else
        // A copy: the packed item's field may sit at an odd address, which a reference must not.
        EXPECT_EQ(std::uint16_t{s.table[t].cmd}, 0xFFFF) << "item " << t << " is not on the drive";
    }
  }

  static constexpr std::uint8_t kIds[] = {1, 3, 7};
  fs::path m_dir;
};

TEST_F(FleetUnderFaults, BackupRestoreAndDiffCompleteWithTheDataRight) {
  SimOptions options;
  options.drives = {1, 3, 7};
  options.seed = 21;
  Open(options);
  m_dir = velmora::testing::MakeTempDir("velmora-fleetretry-");
  ASSERT_FALSE(m_dir.empty());
  Configure(0);
  // Short waits keep the lost replies cheap; the guard shortens with them.
  link.SetWaitUnitMilliseconds(0.25);
  Bus().SetFaults(0.01, 0.01, 0);
  JobRetryScope retry(link);

  const std::string folder = (m_dir / "b").string();
  FleetBackup backup(link, folder, {1, 3, 7});
  RunToEnd(backup);
  ASSERT_TRUE(backup.AllSaved()) << backup.Message();
  for (const DriveSnapshot& s : backup.Snapshots()) ExpectSameAsDrive(s);

  Bus().SetFaults(0, 0, 0);
  Configure(1);
  Bus().SetFaults(0.01, 0.01, 0);
  LoadedBackup loaded;
  std::string message;
  ASSERT_TRUE(LoadBackup(folder, {}, loaded, message)) << message;
  FleetRestore restore(link, loaded.drives);
  RunToEnd(restore);
  ASSERT_TRUE(restore.AllRestored()) << restore.Message();
  for (const DriveSnapshot& s : loaded.drives) {
    ExpectSameAsDrive(s);
    EXPECT_EQ(DriveOf(s.id).romParams[5], 60 + s.id);
  }

  FleetBackup live(link, "", {1, 3, 7});
  RunToEnd(live);
  ASSERT_TRUE(live.AllSaved()) << live.Message();
  EXPECT_TRUE(DiffFleets(loaded.drives, live.Snapshots()).Same());

  const SimCounts faults = Bus().TotalCounts();
  EXPECT_GT(faults.dropped, 0u) << "the seed no longer drops a reply";
  EXPECT_GT(faults.corrupted, 0u) << "the seed no longer damages a reply";
  EXPECT_GT(link.Stats().totals.retries, 0u);
}

}  // namespace
}  // namespace velmora::sim::testing
