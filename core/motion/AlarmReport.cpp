/*
 * Lists the alarm codes the moving test polls past. On a confirmed alarm report it sends the reset
 * and clears the drive's table entry whatever the reset returns.
 */
#include "core/motion/AlarmReport.h"

#include <cstdint>

#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"

namespace velmora {

bool MoveTestIgnoresAlarm(int code) {
  return code == 0 || code == 1 || code == 5 || code == 6 || code == 7;
}

void ConfirmAlarmReport(Link& link, DriveRecordTable& table, int driveId) {
  if (driveId < 1 || driveId >= kDriveCount) return;
  Darvix_ServoAlarmReset(link, static_cast<std::uint8_t>(driveId));
  table[driveId].alarm = 0;
}

}  // namespace velmora
