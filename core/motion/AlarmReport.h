#pragma once

#include "core/drive/DriveState.h"

namespace velmora {

class Link;

// The moving test polls on through these alarm codes without a report.
bool MoveTestIgnoresAlarm(int code);

// What the alarm report does once its box is confirmed: the alarm reset request to the drive
// (not logged, result ignored) and the drive's alarm code in `table` back to 0, also when the
// request fails. A drive ID outside 1 ... 99 only clears nothing and sends nothing.
void ConfirmAlarmReport(Link& link, DriveRecordTable& table, int driveId);

}  // namespace velmora
