#pragma once

#include <array>
#include <cstdint>

#include "sim/SimDriveState.h"

namespace velmora::sim {

// What a drive keeps in non-volatile memory: parameters, motor parameters, I/O map and the
// motion table (items with a command are present).
struct SimRom {
  std::array<std::int32_t, kSimParameterCount> params{};
  std::array<std::uint8_t, kSimMotorParameterCount> motorParams{};
  std::array<std::uint16_t, kSimTerminalCount> ioFunction{};
  std::array<std::uint8_t, kSimTerminalCount> ioLevel{};
  std::array<std::array<std::uint8_t, kSimItemSize>, kSimTableItems> table{};
  std::array<bool, kSimTableItems> tablePresent{};

  static SimRom Defaults();
};

// Limits of the drive's values; the drive refuses anything outside them.
struct SimLimit {
  std::int32_t lower;
  std::int32_t upper;
};
// Parameter 0 ... 31. Rows 1 and 6 depend on the resolution (parameter 0), see SpeedLimit.
SimLimit ParameterLimit(int number, std::int32_t resolutionIndex);
std::int32_t SpeedLimit(std::int32_t resolutionIndex);
SimLimit MotorParameterLimit(int index);  // index 0 ... 130 (number - 100)
// Largest function number a terminal takes: outputs 0 ... 23, inputs 0 ... 32.
int MaxTerminalFunction(int terminal);

}  // namespace velmora::sim
