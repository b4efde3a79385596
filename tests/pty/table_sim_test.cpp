// The table transfer against the simulated drives: which requests go out in which order, what
// a failure leaves, and the simulator's table side (ROM copy, state file, runner rules).

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "core/drive/DriveOps.h"
#include "core/table/PosTable.h"
#include "core/table/PosTableTransfer.h"
#include "sim/SimStateFile.h"
#include "tests/pty/sim_fixture.h"

namespace velmora::sim::testing {
namespace {

// Tests PosTableTransfer and the simulator's table support over SimFixture's link and bus.
// TableTransferTest ticks a transfer over a MotionTable. It checks the requests by command and
// item index, the final state and counters, and what the table and the simulated drive then hold.
// SimTableTest runs stored tables on a manually stepped clock, polls the running item, and checks
// that the ROM copy survives an unplug and reaches the state file. The constants are the command
// numbers for the presence map, item reads and item writes.
constexpr std::uint8_t kGetMap = 28, kGetItem = 19, kSetItem = 34;

PosTableItem MakeItem(std::uint16_t cmd, std::int32_t pos, std::uint16_t jump = 0xFFFF) {
  PosTableItem item{};
  item.cmd = cmd;
  item.pos = pos;
  item.lowPps = 100;
  item.highPps = 20000;
  item.accel = 10;
  item.decel = 10;
  item.jpTable = jump;
  item.conJpt0 = item.conJpt1 = item.conJpt2 = 0xFFFF;
  item.loopJpt = 0xFFFF;
  item.loopClr = 0xFFFF;
  // Because these reserved bytes are nonzero, the 64-byte memcmp checks later prove the reserved
  // bytes round-trip unchanged.
  item.reserved[0] = 0xBB;  // bytes the tool does not interpret travel unchanged
  item.reserved[5] = 0x42;
  return item;
}

void Put(Link& link, std::uint8_t drive, int index, const PosTableItem& item) {
  ASSERT_EQ(Darvix_SetPosTableItem(link, drive, static_cast<std::uint16_t>(index),
                                   reinterpret_cast<const std::uint8_t*>(&item)),
            1);
}

// Each matching request's item index is decoded little-endian from its first two payload bytes;
// requests with shorter payloads are skipped.
std::vector<int> ItemsOf(const std::vector<SimRequest>& requests, std::uint8_t command) {
  std::vector<int> items;
  for (const SimRequest& r : requests)
    if (r.command == command && r.payload.size() >= 2) items.push_back(r.payload[0] | r.payload[1] << 8);
  return items;
}

int CountOf(const std::vector<SimRequest>& requests, std::uint8_t command) {
  int n = 0;
  // Unlike ItemsOf, this counts every request with the command, whatever its payload.
  for (const SimRequest& r : requests) n += r.command == command;
  return n;
}

class TableTransferTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    m_table.Clear();
  }
  void TearDown() override {
    m_table.Clear();
    SimFixture::TearDown();
  }
  MotionTable m_table;
  // The cap of 1000 ticks ends the loop even if the transfer never finishes; a full 256-item write
  // needs about 256 ticks.
  static void RunToEnd(PosTableTransfer& transfer) {
    for (int tick = 0; tick < 1000 && !transfer.Finished(); ++tick) transfer.Tick();
  }
};

TEST_F(TableTransferTest, ReadAsksForExactlyThePresentItems) {
  SimOptions options;
  options.drives = {1, 3};
  Open(options);
  for (int i : {0, 1, 7}) Put(link, 3, i, MakeItem(1, 1000 * i));
  // Something in the store from before, that a read must not show as an item.
  m_table.items[4] = MakeItem(0, 55);
  Bus().ClearRequests();

  m_table.readDrive = 3;
  PosTableTransfer transfer(link, 3, PosTableTransfer::Mode::Read, m_table);
  RunToEnd(transfer);
  EXPECT_EQ(transfer.GetState(), StepMachine::State::Done) << transfer.Message();
  EXPECT_EQ(transfer.ItemsTransferred(), 3);
  EXPECT_EQ(transfer.Progress(), 100);
  const auto requests = Bus().Requests();
  EXPECT_EQ(CountOf(requests, kGetMap), 1);
  // One map request plus exactly the three present items, four in all, so absent indexes are never
  // asked for.
  EXPECT_EQ(ItemsOf(requests, kGetItem), (std::vector<int>{0, 1, 7}));
  EXPECT_EQ(requests.size(), 4u);
  for (int i = 0; i < 256; ++i) {
    const bool present = i == 0 || i == 1 || i == 7;
    EXPECT_EQ(m_table.present[i], present ? 1 : 0) << i;
    // Every absent item's cmd becomes 0xFFFF, but its other fields stay as they were, as item 4's
    // pos of 55 shows below.
    EXPECT_EQ(m_table.items[i].cmd, present ? 1 : 0xFFFF) << i;
  }
  const PosTableItem expected = MakeItem(1, 7000);
  EXPECT_EQ(std::memcmp(&m_table.items[7], &expected, 64), 0);
  EXPECT_EQ(m_table.items[4].pos, 55);  // other fields of absent items stay
}

TEST_F(TableTransferTest, ReadOfAnEmptyTableIsOneMapRequest) {
  Open();
  m_table.items[0] = MakeItem(1, 5);
  PosTableTransfer transfer(link, 1, PosTableTransfer::Mode::Read, m_table);
  // With nothing present, the very first Tick finishes the read after the map request alone, and
  // item 0, seeded earlier, is cleared to 0xFFFF.
  EXPECT_EQ(transfer.Tick(), StepMachine::State::Done);
  const auto requests = Bus().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, kGetMap);
  for (const PosTableItem& item : m_table.items) EXPECT_EQ(item.cmd, 0xFFFF);
}

TEST_F(TableTransferTest, WriteSendsValidAndDeletedItemsInOrder) {
  Open();
  Put(link, 1, 9, MakeItem(1, 9));
  Bus().ClearRequests();
  // All items start empty (cmd 0xFFFF). Items 3 and 4 are valid, 5 is invalid because accel is 0,
  // and 9 is marked deleted. The write sends 3, 4, 9 in index order and never sends 5.
  for (PosTableItem& item : m_table.items) item = MakeItem(0xFFFF, 0);
  m_table.items[3] = MakeItem(0, 300);
  m_table.items[4] = MakeItem(1, -400);
  m_table.items[5] = MakeItem(1, 500);
  m_table.items[5].accel = 0;  // not valid: stays on the tool's side
  m_table.marks[9] = kItemMarkDeleted;

  PosTableTransfer transfer(link, 1, PosTableTransfer::Mode::Write, m_table);
  RunToEnd(transfer);
  EXPECT_EQ(transfer.GetState(), StepMachine::State::Done) << transfer.Message();
  EXPECT_EQ(ItemsOf(Bus().Requests(), kSetItem), (std::vector<int>{3, 4, 9}));
  EXPECT_EQ(Bus().Requests().size(), 3u);
  const SimDriveState drive = DriveOf(1);
  EXPECT_TRUE(drive.itemPresent[3] && drive.itemPresent[4]);
  EXPECT_FALSE(drive.itemPresent[9]);
  EXPECT_FALSE(drive.itemPresent[5]);
  EXPECT_EQ(std::memcmp(drive.items[4].data(), &m_table.items[4], 64), 0);
  // The ROM copy equals the working copy, so a write also lands in ROM.
  EXPECT_EQ(drive.romItems[4], drive.items[4]);
}

TEST_F(TableTransferTest, ProgressAfterItem127IsFifty) {
  Open();
  for (PosTableItem& item : m_table.items) item = MakeItem(1, 1);
  PosTableTransfer transfer(link, 1, PosTableTransfer::Mode::Write, m_table);
  // One Tick per item: after 128 ticks the index is 128 and progress is 128 × 100 / 256 = 50.
  for (int tick = 0; tick < 128; ++tick) transfer.Tick();
  EXPECT_EQ(transfer.Index(), 128);
  EXPECT_EQ(transfer.Progress(), 50);
  RunToEnd(transfer);
  EXPECT_EQ(transfer.ItemsTransferred(), 256);
}

TEST_F(TableTransferTest, DriveThatStopsAnsweringEndsTheTransferThere) {
  Open();
  for (int i = 0; i < 6; ++i) Put(link, 1, i, MakeItem(1, i));
  PosTableTransfer transfer(link, 1, PosTableTransfer::Mode::Read, m_table);
  transfer.Tick();  // map
  transfer.Tick();  // item 0
  transfer.Tick();  // item 1
  ShortWaits();
  // Three ticks have read the map and items 0 and 1. After the unplug, the request for item 2
  // fails, so FailedItem is 2, two items count as transferred, and items from 3 on stay empty.
  Bus().Unplug(1);
  Bus().ClearRequests();
  RunToEnd(transfer);
  EXPECT_EQ(transfer.GetState(), StepMachine::State::Failed);
  EXPECT_EQ(transfer.LastResult(), 0);
  EXPECT_EQ(transfer.FailedItem(), 2);
  EXPECT_EQ(transfer.ItemsTransferred(), 2);
  EXPECT_NE(transfer.Message().find("통신 에러입니다."), std::string::npos) << transfer.Message();
  EXPECT_EQ(ItemsOf(Bus().Requests(), kGetItem), (std::vector<int>{2}));
  EXPECT_EQ(m_table.items[1].cmd, 1);
  EXPECT_EQ(m_table.items[3].cmd, 0xFFFF);
}

TEST_F(TableTransferTest, UnansweredMapRequestIsAFailedRead) {
  Open();
  Put(link, 1, 0, MakeItem(1, 1));
  ShortWaits();
  Bus().SetLinkOn(false);
  Bus().ClearRequests();
  PosTableTransfer transfer(link, 1, PosTableTransfer::Mode::Read, m_table);
  RunToEnd(transfer);
  EXPECT_EQ(transfer.GetState(), StepMachine::State::Failed);
  // A failed map request gives FailedItem -1 and no item requests at all.
  EXPECT_EQ(transfer.FailedItem(), -1);
  EXPECT_FALSE(transfer.Message().empty());
  EXPECT_EQ(Bus().Requests().size(), 1u);
  EXPECT_EQ(CountOf(Bus().Requests(), kGetItem), 0);
}

class SimTableTest : public SimFixture {
 protected:
  std::uint32_t Poll(std::uint32_t& item) {
    std::int32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, alarm = 0;
    std::uint32_t word = 0;
    // Only the status word and the running item are used; bit 21 of the word is read as PT Stopped
    // by the table test below.
    EXPECT_EQ(Darvix_GetAllStatus(link, 1, a, b, word, c, d, e, f, item, alarm), 1);
    return word;
  }
  // Steps the manual clock until the table stops; the distinct running items on the way.
  std::vector<std::uint32_t> Follow() {
    std::vector<std::uint32_t> items;
    // 2000 steps of 5 clock units bound the run. Running item 0xFFFF means nothing is running,
    // which ends the follow; an item is recorded only when it differs from the last one.
    for (int n = 0; n < 2000; ++n) {
      Bus().AdvanceClock(5);
      std::uint32_t item = 0;
      Poll(item);
      if (items.empty() || items.back() != item) items.push_back(item);
      if (item == 0xFFFF) return items;
    }
    ADD_FAILURE() << "the table never stopped";
    return items;
  }
};

TEST_F(SimTableTest, LoopJumpZeroIsNoLoopAndStopItemEndsTheTable) {
  OpenManual();
  PosTableItem first = MakeItem(0, 100);
  first.loopCnt = 3;
  // Because a loop jump of 0 is no loop, loopCnt 3 has no effect. The table goes 0, 1 (stop), end,
  // and item 2 never runs; actualPos 100 shows item 0 ran once.
  first.loopJpt = 0;  // as the window stores "no loop jump"
  Put(link, 1, 0, first);
  PosTableItem stop = MakeItem(kCmdStop, 0);
  stop.delay = 100;  // long enough for the polls to see it running
  Put(link, 1, 1, stop);
  Put(link, 1, 2, MakeItem(0, 100));
  ASSERT_EQ(Darvix_ServoEnable(link, 1, 1), 1);
  ASSERT_EQ(Darvix_RunPosTableItem(link, 1, 0, 1), 1);
  ASSERT_EQ(LastStatus(), 0);
  std::uint32_t item = 0;
  // Bit 21 is still clear right after the run starts.
  EXPECT_FALSE(Poll(item) & (1u << 21));
  EXPECT_EQ(Follow(), (std::vector<std::uint32_t>{0, 1, 0xFFFF}));
  EXPECT_EQ(DriveOf(1).actualPos, 100);
  EXPECT_TRUE(Poll(item) & (1u << 21));  // PT Stopped once the table has ended
}

TEST_F(SimTableTest, TableLivesInRomAndTheStateFile) {
  const std::filesystem::path state =
      std::filesystem::temp_directory_path() / ("velmora-table-state-" + std::to_string(getpid()));
  std::filesystem::remove(state);
  SimOptions options;
  options.drives = {1};
  options.statePath = state.string();
  Open(options);
  const PosTableItem item = MakeItem(1, -123456, 0xBB);
  Put(link, 1, 200, item);
  Put(link, 1, 201, MakeItem(0, 5));
  // Writing cmd 0xFFFF deletes item 201, so the state file must show it absent.
  Put(link, 1, 201, MakeItem(0xFFFF, 0));  // deleted again
  Bus().Unplug(1);
  Bus().Plug(1);  // power cycle: the working copy comes from ROM
  std::array<std::uint8_t, 64> back{};
  // After the replug, item 200 still reads back all 64 bytes, so it was restored from ROM.
  ASSERT_EQ(Darvix_GetPosTableItem(link, 1, 200, back.data()), 1);
  EXPECT_EQ(std::memcmp(back.data(), &item, 64), 0);

  std::map<int, SimRom> roms;
  std::string error;
  // Reading the state file on its own shows the ROM table was saved there, not just kept in the
  // bus's memory.
  ASSERT_TRUE(LoadSimState(state.string(), roms, &error)) << error;
  EXPECT_TRUE(roms[1].tablePresent[200]);
  EXPECT_FALSE(roms[1].tablePresent[201]);
  EXPECT_EQ(std::memcmp(roms[1].table[200].data(), &item, 64), 0);
  std::filesystem::remove(state);
}

}  // namespace
}  // namespace velmora::sim::testing
