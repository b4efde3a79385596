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

// Per drive ID 0 ... 99, one byte per motor parameter index 0 ... 149. Zero at start.
extern std::array<std::array<std::uint8_t, kMotorValueCount>, kDriveCount> MotorValues;

// 0: the motor parameter sweep reads from the drive; 1: it writes to it.
extern int motorWriteMode;

// Drive parameter number of row `index`.
constexpr int MotorParameterNumber(int index) { return kMotorParameterBase + index; }

// Stored value of a row (0 for rows or drives without storage).
std::uint8_t MotorValue(int driveId, int index);
// Stores the low byte; rows or drives without storage are ignored.
void StoreMotorValue(int driveId, int index, std::int32_t value);
// lower <= value <= upper of the row (false for rows outside the table).
bool MotorValueInRange(int index, std::int32_t value);

// Zeroes MotorValues and motorWriteMode.
void ResetMotorValues();

}  // namespace velmora
