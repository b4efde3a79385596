#pragma once

#include <array>
#include <cstdint>

#include "core/drive/DriveState.h"
#include "core/params/ParameterTable.h"

namespace velmora {

inline constexpr int kTerminalEntries = 20;

// What the tool knows of one drive's settings: the 32 parameters (by list row and logic flag),
// the I/O assignment and the live I/O bits. Zero at start.
//
// `known` (by parameter number) tells a value that was read, typed, loaded from a file or set
// to its default from one left over from before a read began: a cancelled or failed read must
// never let a stale value or a zero pass for the drive's own when it is written back.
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
  std::array<bool, kParameterCount> known{};
};

// One record per drive ID 0 ... 99.
extern std::array<DriveSettingsRecord, kDriveCount> DriveSettings;

// Upper limits of rows G1-1 and G1-6 of one drive, as the last list refresh of that drive set
// them; the static limits until then. Kept per drive so that validating one drive never uses
// the limits of another drive refreshed later.
struct SpeedRowLimits {
  std::int32_t maxSpeedUpper = kStaticMaxSpeedUpper;
  std::int32_t jogSpeedUpper = kStaticJogSpeedUpper;
};
extern std::array<SpeedRowLimits, kDriveCount> SpeedLimits;

// All records back to zero and every drive's speed rows back to their static limits.
void ResetDriveSettings();
// The I/O assignment a drive starts with: inputs 1-3 on functions 1-3, output 1 on function 1,
// everything else unassigned and active-low.
void ApplyStartIoAssignment(int driveId);

// Value of parameter `number` (0 ... 31) of `driveId`; logic flags as 0 or 1. 0 for a number or
// drive outside the table.
std::int32_t ReadParameterValue(int driveId, int number);
// Stores by the same table: logic flags keep the low byte; for number 0 a value above 15
// (compared unsigned, so any negative value too) becomes 11. Numbers or drives outside the
// table are ignored.
void StoreParameterValue(int driveId, int number, std::int32_t value);
// The same on one record (a job's own copy of a drive's settings).
std::int32_t ReadParameterValue(const DriveSettingsRecord& record, int number);
void StoreParameterValue(DriveSettingsRecord& record, int number, std::int32_t value);
// Table defaults for groups 1 and 2 (row G1-0 gets index 11), all logic flags 0; all known.
void ApplyParameterDefaults(int driveId);

// Whether the tool holds a value of parameter `number` for `driveId` (StoreParameterValue and
// ApplyParameterDefaults set it). False for a number or drive outside the table.
bool ParameterKnown(int driveId, int number);
// A read of the drive begins: every parameter of it counts as unknown until read again. The
// values themselves stay.
void ForgetParameterValues(int driveId);
// One parameter back to unknown (an edit of a row that was never read, taken back).
void ForgetParameterValue(int driveId, int number);

// 50 x pulses per revolution of the drive (an index outside 0 ... 15 counts as 11).
std::int32_t SpeedLimitFor(int driveId);
// The same for parameter 0 given as `resolutionIndex`.
std::int32_t SpeedLimitForIndex(std::int32_t resolutionIndex);
// Writes SpeedLimitFor(driveId) into that drive's SpeedLimits (list refresh).
void RefreshSpeedLimits(int driveId);
// Row `row` (0 ... 14) of group 1 as it applies to `driveId`: the speed rows carry the drive's
// refreshed upper limit. A drive outside the table gets the static row; a row outside it an
// empty definition that accepts nothing but 0.
ParameterDef Group1Def(int driveId, int row);

}  // namespace velmora
