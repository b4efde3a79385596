/*
 * Builds a 256-entry CRC table at compile time, then computes a 16-bit CRC one byte per step from
 * it; the same table is also handed out by reference.
 */
#include "core/link/Crc16.h"

namespace velmora {
namespace {

constexpr std::array<std::uint16_t, 256> MakeTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      // Each entry comes from eight right shifts of its index, XORing in 0xA001 whenever the bit
      // shifted out is 1.
      crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u)
                       : static_cast<std::uint16_t>(crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0xC0C1 && kTable[2] == 0xC181 && kTable[3] == 0x0140);

}  // namespace

const std::array<std::uint16_t, 256>& Crc16Table() { return kTable; }

std::uint16_t Crc16(std::size_t length, const std::uint8_t* bytes) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) {
    // The running CRC's low byte XOR the data byte picks the entry, and the high byte shifts down
    // to meet it.
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFFu]);
  }
  return crc;
}

}  // namespace velmora
