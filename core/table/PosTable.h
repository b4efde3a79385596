#pragma once

#include <array>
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
  std::uint16_t conJpt0 = 0;
  std::uint16_t conJpt1 = 0;
  std::uint16_t conJpt2 = 0;
  std::uint16_t loopCnt = 0;
  std::uint16_t loopJpt = 0;
  std::uint16_t ptMode = 0;
  std::uint16_t loopClr = 0;
  std::uint16_t chkInp = 0;
  std::int32_t trigP = 0;
  std::uint16_t trigT = 0;
  std::uint16_t pRatio = 0;
  std::int32_t pSpeed = 0;
  std::int32_t pPos = 0;
  std::uint16_t pMode = 0;
  std::uint8_t reserved[6] = {};  // kept as read and sent back unchanged
};
#pragma pack(pop)
static_assert(sizeof(PosTableItem) == 64);
static_assert(offsetof(PosTableItem, cmd) == 16 && offsetof(PosTableItem, trigP) == 40 &&
              offsetof(PosTableItem, pMode) == 56);

inline constexpr std::uint16_t kNoTableCommand = 0xFFFF;
inline constexpr std::size_t kPosTableSize = 256;

// The tool's copy of one drive's motion table (the drive last read).
extern std::array<PosTableItem, kPosTableSize> PosTable;

// Every item zero and without command (CMD 0xFFFF): no table has been read yet.
void ResetPosTable();

}  // namespace velmora
