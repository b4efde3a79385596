/*
 * Shows the current drive's alarm text in a message box and then passes the drive link, drive
 * table and drive to ConfirmAlarmReport. It returns 0 without a box when CurDrive is outside 0 …
 * kDriveCount-1 or the drive's alarm code is 0.
 */
#include "gui/motion/ShowDriveAlarm.h"

#include "core/drive/DriveState.h"
#include "core/motion/AlarmReport.h"
#include "core/motion/StatusBits.h"
#include "gui/app/AppSession.h"
#include "gui/common/Prompts.h"
#include "gui/common/WindowLanguage.h"
#include "gui/app/AppSession.h"

namespace velmora {

int ShowDriveAlarm() {
  const int drive = Session().CurDrive;
  if (drive < 0 || drive >= kDriveCount) return 0;
  const int code = Session().DriveTable[drive].alarm;
  if (code == 0) return 0;
  ShowMessage(nullptr, QString::fromStdString(AlarmReportText(code, drive, UiLanguage())),
              QStringLiteral("Error Message"), PromptIcon::None, PromptButtons::Ok);
  // A box with only OK answers OK however it is closed.
  ConfirmAlarmReport(Session().DriveLink(), Session().DriveTable, drive);
  return 1;
}

}  // namespace velmora
