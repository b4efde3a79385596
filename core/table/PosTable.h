#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace velmora {

// One step of a drive's motion table: exactly the 64 little-endian bytes that travel with
// Darvix_GetPosTableItem / Darvix_SetPosTableItem.
#pragma pack(push, 1)
struct PosTableItem {
  std::int32_t pos = 0;       // POS, target position [pulse]
  std::int32_t lowPps = 0;    // LOWPPS, start speed [pps]
  std::int32_t highPps = 0;   // HIGHPPS, running speed [pps]
  std::uint16_t accel = 0;    // ACCEL [ms]
  std::uint16_t decel = 0;    // DECEL [ms]
  std::uint16_t cmd = 0;      // CMD, 0xFFFF = no command
  std::uint16_t delay = 0;    // DELAY
  std::uint16_t continu = 0;  // CONTINU, non-zero = continuous action
  std::uint16_t jpTable = 0;  // JPTABLE, 0xFFFF = none
  std::uint16_t conJpt0 = 0;  // CONJPT0 ... 2, 0xFFFF = conditional jump not used
  std::uint16_t conJpt1 = 0;
  std::uint16_t conJpt2 = 0;
  std::uint16_t loopCnt = 0;  // LOOPCNT
  std::uint16_t loopJpt = 0;  // LOOPJPT, 0xFFFF (or 0 in the window) = none
  std::uint16_t ptMode = 0;   // PTMODE, bits in ptmode::
  std::uint16_t loopClr = 0;  // LOOPCLR, 1 = clear the loop counter, 0xFFFF = not
  std::uint16_t chkInp = 0;   // CHKINP, non-zero = wait for in-position
  std::int32_t trigP = 0;     // TRIG-P [pulse]
  std::uint16_t trigT = 0;    // TRIG-T
  std::uint16_t pRatio = 0;   // P-RATIO [%]
  std::int32_t pSpeed = 0;    // P-SPEED [pps]
  std::int32_t pPos = 0;      // P-POS [pulse]
  std::uint16_t pMode = 0;    // P-MODE, non-zero = non-stop
  std::uint8_t reserved[6] = {};  // kept as read and sent back unchanged
};
#pragma pack(pop)
static_assert(sizeof(PosTableItem) == 64);
static_assert(offsetof(PosTableItem, cmd) == 16 && offsetof(PosTableItem, trigP) == 40 &&
              offsetof(PosTableItem, pMode) == 56);
// The record is the wire layout, so the host must store integers little-endian.
static_assert(std::endian::native == std::endian::little);

inline constexpr std::uint16_t kNoTableCommand = 0xFFFF;
inline constexpr std::uint16_t kNoTableItem = 0xFFFF;  // jump targets, running item
inline constexpr std::size_t kPosTableSize = 256;

// CMD codes; the command list shows them at their own index and "NONE" at index 6.
enum TableCommand : std::uint16_t {
  kCmdIncMove = 0,
  kCmdAbsMove = 1,
  kCmdMoveOrigin = 2,
  kCmdClearPosition = 3,
  kCmdPushAbsMove = 4,
  kCmdStop = 5,
};
inline constexpr int kTableCommandTextCount = 7;
inline constexpr int kTableCommandNoneIndex = 6;
extern const char* const TableCommandTexts[kTableCommandTextCount];
// Command list index of a CMD value: the code itself for 0 ... 5, 6 for 0xFFFF, -1 (nothing
// selected) for any other code.
int TableCommandIndex(std::uint16_t cmd);

// PTMODE bits: the three PT outputs and the trigger mode ("Start" when neither End nor Pass).
namespace ptmode {
inline constexpr std::uint16_t Pt0 = 1u << 0;
inline constexpr std::uint16_t Pt1 = 1u << 1;
inline constexpr std::uint16_t Pt2 = 1u << 2;
inline constexpr std::uint16_t End = 1u << 3;
inline constexpr std::uint16_t Pass = 1u << 4;
}  // namespace ptmode

// Per item: shown as valid in the list, deleted in the window (to be written as it now is),
// or neither (0).
inline constexpr std::uint8_t kItemMarkShown = 1;
inline constexpr std::uint8_t kItemMarkDeleted = 0xFF;

// One drive's motion table as a value: what a table transfer reads into or writes from, what
// the pattern table window shows, and what a backup, a restore or a diff keeps of a drive.
struct MotionTable {
  std::array<PosTableItem, kPosTableSize> items;
  // Items a list shows and a file gets: 256 after a full read, otherwise as set by a file read
  // or an insertion.
  std::int32_t count = 0;
  // Per item kItemMarkShown, kItemMarkDeleted or 0; the write sends every valid item and every
  // item marked deleted.
  std::array<std::uint8_t, kPosTableSize> marks{};
  // Which items the drive reported present (1) at the last map request of a read.
  std::array<std::uint8_t, kPosTableSize> present{};
  // The drive the items were read from (0 = none yet).
  std::int32_t readDrive = 0;

  MotionTable() { Clear(); }
  // Every item zero and without command (CMD 0xFFFF), everything else 0: nothing read yet.
  void Clear();
  // After a read of all 256: every item the drive had that is no longer valid is marked deleted
  // and nothing else is marked, so a write leaves the drive with exactly the valid items.
  void MarkDroppedItems();
};

// Shown with its values and written to a drive: a command, and non-zero accel and decel.
bool IsValidItem(const PosTableItem& item);


}  // namespace velmora
