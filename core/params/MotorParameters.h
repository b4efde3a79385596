#pragma once

#include <array>
#include <cstdint>

#include "core/drive/DriveState.h"

namespace velmora {

// One row of the motor parameter table; index i is drive parameter number 100 + i.
struct MotorParameterDef {
  std::int32_t upper;
  std::int32_t lower;
  std::int32_t defaultValue;
  const char* name;  // "" for rows without a name
};

inline constexpr int kMotorParameterRows = 255;     // rows the list shows
inline constexpr int kMotorParameterDefined = 131;  // rows 0 ... 130 carry a definition
inline constexpr int kMotorParameterBase = 100;     // drive parameter number of row 0
inline constexpr int kMotorValueCount = 150;        // values kept per drive

// Rows 131 ... 254 have no name, limits 0~0 and default 0.
extern const std::array<MotorParameterDef, kMotorParameterRows> MotorParameterDefs;

// One drive's motor values and which of them are known.
using MotorValueRow = std::array<std::uint8_t, kMotorValueCount>;
using MotorKnownRow = std::array<bool, kMotorValueCount>;

// Motor values per drive ID 0 ... 99, one byte per motor parameter index 0 ... 149, zero at
// start; and per drive and index whether the value was read or typed. A read that ends early
// leaves the rest unknown, and the write never sends an unknown value (a zero left over from
// start-up would reach the drive as a setting).
struct MotorValueTable {
  std::array<MotorValueRow, kDriveCount> values{};
  std::array<MotorKnownRow, kDriveCount> known{};
};

// Drive parameter number of row `index`.
constexpr int MotorParameterNumber(int index) { return kMotorParameterBase + index; }

// Stored value of a row (0 for rows or drives without storage).
std::uint8_t MotorValue(const MotorValueTable& table, int driveId, int index);
// Stores the low byte and marks it known; rows or drives without storage are ignored.
void StoreMotorValue(MotorValueTable& table, int driveId, int index, std::int32_t value);
// False for rows or drives without storage.
bool MotorValueKnown(const MotorValueTable& table, int driveId, int index);
// A read of the drive begins: all its values count as unknown until read again.
void ForgetMotorValues(MotorValueTable& table, int driveId);
// One value back to unknown (an edit of a row that was never read, taken back).
void ForgetMotorValue(MotorValueTable& table, int driveId, int index);
// lower <= value <= upper of the row (false for rows outside the table).
bool MotorValueInRange(int index, std::int32_t value);

}  // namespace velmora
