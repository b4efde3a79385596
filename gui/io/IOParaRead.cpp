/*
 * Binds the Parameter Read window to an IoReadSweep over the session's IoDrive and that drive's
 * DriveSettings entry; the SweepProgressDialog base ticks the sweep.
 */
#include "gui/io/IOParaRead.h"

#include "core/drive/DriveState.h"
#include "core/io/IoReadSweep.h"
#include "core/params/DriveSettings.h"
#include "gui/app/AppSession.h"

namespace velmora {

IOParaRead::IOParaRead(QWidget* parent)
    : SweepProgressDialog(parent, QStringLiteral("ioParaRead"), QStringLiteral("Parameter Read"),
                          kTimerPeriodMs,
                          std::make_unique<IoReadSweep>(
                              Session().DriveLink(), Session().IoDrive,
                              Session().DriveSettings[Session().IoDrive])) {}

bool IOParaRead::Run(QWidget* parent) {
  IOParaRead dialog(parent);
  dialog.exec();
  // exec() blocks until the window closes, and only a Done state counts, so a failed or
  // interrupted read returns false.
  return dialog.Machine().GetState() == StepMachine::State::Done;
}

}  // namespace velmora
