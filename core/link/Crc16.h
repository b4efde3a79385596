#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora {

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final XOR.
// Check value over "123456789" is 0x4B37; zero bytes give 0xFFFF.
std::uint16_t Crc16(std::size_t length, const std::uint8_t* bytes);

// The 256-entry lookup table (entry i is the reflected CRC of the byte i).
const std::array<std::uint16_t, 256>& Crc16Table();

}  // namespace velmora
