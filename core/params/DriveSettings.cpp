#include "core/params/DriveSettings.h"

namespace velmora {

std::array<DriveSettingsRecord, kDriveCount> DriveSettings{};

namespace {
bool ValidDrive(int driveId) { return driveId >= 0 && driveId < kDriveCount; }
}  // namespace

void ResetDriveSettings() {
  DriveSettings = {};
  Group1Defs[1].upper = kStaticMaxSpeedUpper;
  Group1Defs[6].upper = kStaticJogSpeedUpper;
}

std::int32_t ReadParameterValue(int driveId, int number) {
  if (!ValidDrive(driveId) || number < 0 || number >= kParameterCount) return 0;
  const DriveSettingsRecord& record = DriveSettings[driveId];
  const ParameterSlot slot = ParameterSlotFor(number);
  switch (slot.place) {
    case ParameterPlace::Group1: return record.group1Values[slot.index];
    case ParameterPlace::Group2: return record.group2Values[slot.index];
    case ParameterPlace::Logic: return record.logicFlags[slot.index];
  }
  return 0;
}

void StoreParameterValue(int driveId, int number, std::int32_t value) {
  if (!ValidDrive(driveId) || number < 0 || number >= kParameterCount) return;
  DriveSettingsRecord& record = DriveSettings[driveId];
  if (number == 0 && static_cast<std::uint32_t>(value) >= kResolutionCount) {
    value = kDefaultResolutionIndex;
  }
  const ParameterSlot slot = ParameterSlotFor(number);
  switch (slot.place) {
    case ParameterPlace::Group1: record.group1Values[slot.index] = value; break;
    case ParameterPlace::Group2: record.group2Values[slot.index] = value; break;
    case ParameterPlace::Logic:
      record.logicFlags[slot.index] = static_cast<std::uint8_t>(value & 0xFF);
      break;
  }
}

void ApplyParameterDefaults(int driveId) {
  if (!ValidDrive(driveId)) return;
  DriveSettingsRecord& record = DriveSettings[driveId];
  for (int row = 0; row < kGroup1Rows; ++row) record.group1Values[row] = Group1Defs[row].defaultValue;
  record.group1Values[0] = kDefaultResolutionIndex;
  for (int row = 0; row < kGroup2Rows; ++row) record.group2Values[row] = Group2Defs[row].defaultValue;
  record.logicFlags = {};
}

std::int32_t SpeedLimitFor(int driveId) {
  return SpeedLimitForIndex(ValidDrive(driveId) ? DriveSettings[driveId].group1Values[0]
                                                : kDefaultResolutionIndex);
}

std::int32_t SpeedLimitForIndex(std::int32_t resolutionIndex) {
  if (static_cast<std::uint32_t>(resolutionIndex) >= kResolutionCount) {
    resolutionIndex = kDefaultResolutionIndex;
  }
  return 50 * ResolutionTable[static_cast<std::size_t>(resolutionIndex)];
}

void RefreshSpeedLimits(int driveId) {
  const std::int32_t limit = SpeedLimitFor(driveId);
  Group1Defs[1].upper = limit;
  Group1Defs[6].upper = limit;
}

}  // namespace velmora
