/*
 * Opens the "Position Table Read" window over the shared sweep dialog, giving it a
 * PosTableTransfer on the session's drive link, and points the session's current drive at driveId.
 * Run shows it modally and reports whether the sweep ended in success.
 */
#include "gui/table/PosTableRead.h"

#include <QProgressBar>

#include "core/drive/DriveState.h"
#include "core/table/PosTable.h"
#include "core/table/PosTableTransfer.h"
#include "gui/app/AppSession.h"

namespace velmora {

PosTableRead::PosTableRead(QWidget* parent, std::int32_t driveId, PosTableTransfer::Mode mode,
                           MotionTable& table)
    : SweepProgressDialog(
          parent, QStringLiteral("posTableRead"), QStringLiteral("Position Table Read"),
          kTimerPeriodMs,
          std::make_unique<PosTableTransfer>(Session().DriveLink(), driveId, mode, table)) {
  Progress()->setObjectName(QStringLiteral("progress1125"));
  Session().CurDrive = driveId;
}

bool PosTableRead::Run(QWidget* parent, std::int32_t driveId, PosTableTransfer::Mode mode,
                       MotionTable& table) {
  PosTableRead dialog(parent, driveId, mode, table);
  dialog.exec();
  // Succeeded stays false unless OnSweepEnd reported success, so a window that closed before the
  // sweep ended counts as failed.
  return dialog.Succeeded();
}

}  // namespace velmora
