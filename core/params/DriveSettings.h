#pragma once

#include <array>
#include <cstdint>

#include "core/drive/DriveState.h"
#include "core/params/ParameterTable.h"

namespace velmora {

inline constexpr int kTerminalEntries = 20;

// What the tool knows of one drive's settings: the 32 parameters (by list row and logic flag),
// the I/O assignment and the live I/O bits. Zero at start.
struct DriveSettingsRecord {
  std::array<std::int32_t, kGroup1Rows> group1Values{};
  std::array<std::int32_t, kGroup2Rows> group2Values{};
  std::array<std::uint8_t, kLogicFlagCount> logicFlags{};
  std::array<std::uint8_t, kTerminalEntries> inputFunction{};
  std::array<std::uint8_t, kTerminalEntries> inputLevel{};
  std::array<std::uint8_t, kTerminalEntries> outputFunction{};
  std::array<std::uint8_t, kTerminalEntries> outputLevel{};
  std::uint32_t inputBits = 0;
  std::uint32_t outputBits = 0;
};

// One record per drive ID 0 ... 99.
extern std::array<DriveSettingsRecord, kDriveCount> DriveSettings;

// All records back to zero and the speed rows back to their static limits.
void ResetDriveSettings();

// Value of parameter `number` (0 ... 31) of `driveId`; logic flags as 0 or 1. 0 for a number or
// drive outside the table.
std::int32_t ReadParameterValue(int driveId, int number);
// Stores by the same table: logic flags keep the low byte; for number 0 a value above 15
// (compared unsigned, so any negative value too) becomes 11. Numbers or drives outside the
// table are ignored.
void StoreParameterValue(int driveId, int number, std::int32_t value);
// Table defaults for groups 1 and 2 (row G1-0 gets index 11), all logic flags 0.
void ApplyParameterDefaults(int driveId);
// 50 x pulses per revolution of the drive (an index outside 0 ... 15 counts as 11).
std::int32_t SpeedLimitFor(int driveId);
// The same for parameter 0 given as `resolutionIndex`.
std::int32_t SpeedLimitForIndex(std::int32_t resolutionIndex);
// Writes SpeedLimitFor(driveId) into the upper limits of rows G1-1 and G1-6 (list refresh).
void RefreshSpeedLimits(int driveId);

}  // namespace velmora
