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

// One record per drive ID 0 ... 99. Whoever works on several drives' settings owns a table;
// a job or a command that works on one drive keeps a record of its own.
using DriveSettingsTable = std::array<DriveSettingsRecord, kDriveCount>;

// Upper limits of rows G1-1 and G1-6 of one drive, as the last list refresh of that drive set
// them; the static limits until then. Kept per drive so that validating one drive never uses
// the limits of another drive refreshed later.
struct SpeedRowLimits {
  std::int32_t maxSpeedUpper = kStaticMaxSpeedUpper;
  std::int32_t jogSpeedUpper = kStaticJogSpeedUpper;
};
using SpeedLimitTable = std::array<SpeedRowLimits, kDriveCount>;

// The I/O assignment a drive starts with: inputs 1-3 on functions 1-3, output 1 on function 1,
// everything else unassigned and active-low.
void ApplyStartIoAssignment(DriveSettingsRecord& settings);
// What the tool holds before anything was read: every record zero, and drive 0 (the current
// drive before a scan) with the start I/O assignment.
DriveSettingsTable StartDriveSettings();

// Value of parameter `number` (0 ... 31) of `driveId`; logic flags as 0 or 1. 0 for a number or
// drive outside the table.
std::int32_t ReadParameterValue(const DriveSettingsTable& settings, int driveId, int number);
// Stores by the same table: logic flags keep the low byte; for number 0 a value above 15
// (compared unsigned, so any negative value too) becomes 11. Numbers or drives outside the
// table are ignored.
void StoreParameterValue(DriveSettingsTable& settings, int driveId, int number, std::int32_t value);
// The same on one record (a job's own copy of a drive's settings).
std::int32_t ReadParameterValue(const DriveSettingsRecord& record, int number);
void StoreParameterValue(DriveSettingsRecord& record, int number, std::int32_t value);
// Table defaults for groups 1 and 2 (row G1-0 gets index 11), all logic flags 0; all known.
void ApplyParameterDefaults(DriveSettingsTable& settings, int driveId);

// Whether the tool holds a value of parameter `number` for `driveId` (StoreParameterValue and
// ApplyParameterDefaults set it). False for a number or drive outside the table.
bool ParameterKnown(const DriveSettingsTable& settings, int driveId, int number);
// A read of the drive begins: every parameter of it counts as unknown until read again. The
// values themselves stay.
void ForgetParameterValues(DriveSettingsTable& settings, int driveId);
// One parameter back to unknown (an edit of a row that was never read, taken back).
void ForgetParameterValue(DriveSettingsTable& settings, int driveId, int number);

// 50 x pulses per revolution of the drive (an index outside 0 ... 15 counts as 11).
std::int32_t SpeedLimitFor(const DriveSettingsTable& settings, int driveId);
// The same for parameter 0 given as `resolutionIndex`.
std::int32_t SpeedLimitForIndex(std::int32_t resolutionIndex);
// Writes SpeedLimitFor(settings, driveId) into that drive's entry of `limits` (list refresh).
void RefreshSpeedLimits(SpeedLimitTable& limits, const DriveSettingsTable& settings, int driveId);
// Row `row` (0 ... 14) of group 1 as it applies to `driveId`: the speed rows carry the drive's
// refreshed upper limit from `limits`. A drive outside the table gets the static row; a row
// outside it an empty definition that accepts nothing but 0.
ParameterDef Group1Def(const SpeedLimitTable& limits, int driveId, int row);

// Valid range of parameter `number` for `driveId`, as a value (parameter 0 is an index 0 ... 15,
// logic flags 0 ... 1, the speed rows use SpeedLimitFor). False for numbers outside 0 ... 31.
bool ParameterLimits(const DriveSettingsTable& settings, int driveId, int number,
                     std::int32_t& lower, std::int32_t& upper);

}  // namespace velmora
