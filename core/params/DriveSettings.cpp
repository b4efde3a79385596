/*
 * Reads, stores, defaults and bounds the tool's copy of each drive's parameters. Table overloads
 * check the drive ID, then pass on to the record overloads. ParameterSlotFor maps a parameter
 * number to a group array and index. Each store marks the number as known, and
 * ForgetParameterValues clears those marks when a read begins. Parameter 0 is a resolution index;
 * its ResolutionTable entry gives the speed limit that RefreshSpeedLimits copies per drive and
 * Group1Def applies to rows 1 and 6.
 */
#include "core/params/DriveSettings.h"

namespace velmora {

namespace {
bool ValidDrive(int driveId) { return driveId >= 0 && driveId < kDriveCount; }
}  // namespace

void ApplyStartIoAssignment(DriveSettingsRecord& settings) {
  // Rows 0 ... 2 get input functions 1 ... 3 and the other nine of these 12 rows get 0. Entries 12
  // ... 19 of the 20-entry arrays are left as they are.
  for (int row = 0; row < 12; ++row) {
    settings.inputFunction[row] = row < 3 ? static_cast<std::uint8_t>(row + 1) : 0;
    settings.inputLevel[row] = 0;
  }
  // Only output row 0 gets function 1; the loop covers 10 of the 20 entries.
  for (int row = 0; row < 10; ++row) {
    settings.outputFunction[row] = row == 0 ? 1 : 0;
    settings.outputLevel[row] = 0;
  }
}

DriveSettingsTable StartDriveSettings() {
  DriveSettingsTable settings{};
  ApplyStartIoAssignment(settings[0]);
  return settings;
}

std::int32_t ReadParameterValue(const DriveSettingsTable& settings, int driveId, int number) {
  if (!ValidDrive(driveId)) return 0;
  return ReadParameterValue(settings[driveId], number);
}

std::int32_t ReadParameterValue(const DriveSettingsRecord& record, int number) {
  if (number < 0 || number >= kParameterCount) return 0;
  const ParameterSlot slot = ParameterSlotFor(number);
  switch (slot.place) {
    case ParameterPlace::Group1: return record.group1Values[slot.index];
    case ParameterPlace::Group2: return record.group2Values[slot.index];
    case ParameterPlace::Logic: return record.logicFlags[slot.index];
  }
  return 0;
}

void StoreParameterValue(DriveSettingsTable& settings, int driveId, int number,
                         std::int32_t value) {
  if (ValidDrive(driveId)) StoreParameterValue(settings[driveId], number, value);
}

void StoreParameterValue(DriveSettingsRecord& record, int number, std::int32_t value) {
  if (number < 0 || number >= kParameterCount) return;
  // One unsigned comparison catches both ends: -1 becomes 0xFFFFFFFF and fails the test like any
  // index past the table.
  if (number == 0 && static_cast<std::uint32_t>(value) >= kResolutionCount) {
    value = kDefaultResolutionIndex;
  }
  const ParameterSlot slot = ParameterSlotFor(number);
  switch (slot.place) {
    case ParameterPlace::Group1: record.group1Values[slot.index] = value; break;
    case ParameterPlace::Group2: record.group2Values[slot.index] = value; break;
    case ParameterPlace::Logic:
      // Only the low byte is kept, so 256 is stored as 0 and 257 as 1.
      record.logicFlags[slot.index] = static_cast<std::uint8_t>(value & 0xFF);
      break;
  }
  // The mark is set even when the value was replaced by the default index.
  record.known[static_cast<std::size_t>(number)] = true;
}

void ApplyParameterDefaults(DriveSettingsTable& settings, int driveId) {
  if (!ValidDrive(driveId)) return;
  DriveSettingsRecord& record = settings[driveId];
  for (int row = 0; row < kGroup1Rows; ++row) record.group1Values[row] = Group1Defs[row].defaultValue;
  // Row 0 is overwritten after the loop with the default resolution index instead of its table
  // default.
  record.group1Values[0] = kDefaultResolutionIndex;
  for (int row = 0; row < kGroup2Rows; ++row) record.group2Values[row] = Group2Defs[row].defaultValue;
  record.logicFlags = {};
  // Defaults count as known, so they may be written back like read values.
  record.known.fill(true);
}

bool ParameterKnown(const DriveSettingsTable& settings, int driveId, int number) {
  if (!ValidDrive(driveId) || number < 0 || number >= kParameterCount) return false;
  return settings[driveId].known[static_cast<std::size_t>(number)];
}

void ForgetParameterValues(DriveSettingsTable& settings, int driveId) {
  if (ValidDrive(driveId)) settings[driveId].known.fill(false);
}

void ForgetParameterValue(DriveSettingsTable& settings, int driveId, int number) {
  if (!ValidDrive(driveId) || number < 0 || number >= kParameterCount) return;
  settings[driveId].known[static_cast<std::size_t>(number)] = false;
}

std::int32_t SpeedLimitFor(const DriveSettingsTable& settings, int driveId) {
  return SpeedLimitForIndex(ValidDrive(driveId) ? settings[driveId].group1Values[0]
                                                : kDefaultResolutionIndex);
}

std::int32_t SpeedLimitForIndex(std::int32_t resolutionIndex) {
  // The same unsigned test as in StoreParameterValue: an index below 0 or at kResolutionCount or
  // above falls back to the default.
  if (static_cast<std::uint32_t>(resolutionIndex) >= kResolutionCount) {
    resolutionIndex = kDefaultResolutionIndex;
  }
  // For example, a table entry of 10000 gives a limit of 500000.
  return 50 * ResolutionTable[static_cast<std::size_t>(resolutionIndex)];
}

void RefreshSpeedLimits(SpeedLimitTable& limits, const DriveSettingsTable& settings, int driveId) {
  if (!ValidDrive(driveId)) return;
  const std::int32_t limit = SpeedLimitFor(settings, driveId);
  // Both speed rows get the same limit, replacing the static defaults of SpeedRowLimits.
  limits[driveId] = SpeedRowLimits{limit, limit};
}

ParameterDef Group1Def(const SpeedLimitTable& limits, int driveId, int row) {
  if (row < 0 || row >= kGroup1Rows) return ParameterDef{0, 0, 0, ""};
  ParameterDef def = Group1Defs[static_cast<std::size_t>(row)];
  if (ValidDrive(driveId)) {
    // Only rows 1 and 6 depend on the drive; every other row is copied from Group1Defs unchanged.
    if (row == 1) def.upper = limits[driveId].maxSpeedUpper;
    if (row == 6) def.upper = limits[driveId].jogSpeedUpper;
  }
  return def;
}

bool ParameterLimits(const DriveSettingsTable& settings, int driveId, int number,
                     std::int32_t& lower, std::int32_t& upper) {
  // The limits follow the stored resolution index as it stands, whether or not parameter 0 is
  // known.
  const std::int32_t index =
      ValidDrive(driveId) ? settings[driveId].group1Values[0] : kDefaultResolutionIndex;
  return ParameterLimitsForResolution(number, index, lower, upper);
}

}  // namespace velmora
