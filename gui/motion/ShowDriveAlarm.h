#pragma once

namespace velmora {

// The alarm report of the polling windows: for the alarm code of drive CurDrive, a box
// "Error Message" (OK, no icon, no owner) with the alarm text and the drive-ID line; after it the
// drive's alarm is reset and its code forgotten. Returns 0 without a box when the code is 0,
// otherwise the box's result (1, OK). Callers stop their timers first.
int ShowDriveAlarm();

}  // namespace velmora
