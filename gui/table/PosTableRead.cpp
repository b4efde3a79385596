#include "gui/table/PosTableRead.h"

#include <QProgressBar>

#include "core/drive/DriveState.h"
#include "core/table/PosTable.h"
#include "core/table/PosTableTransfer.h"

namespace velmora {

PosTableRead::PosTableRead(QWidget* parent)
    : SweepProgressDialog(parent, QStringLiteral("posTableRead"),
                          QStringLiteral("Position Table Read"), kTimerPeriodMs,
                          std::make_unique<PosTableTransfer>(
                              TableReadDrive, TableWriteMode == 1 ? PosTableTransfer::Mode::Write
                                                                  : PosTableTransfer::Mode::Read)) {
  Progress()->setObjectName(QStringLiteral("progress1125"));
  CurDrive = TableReadDrive;
}

bool PosTableRead::Run(QWidget* parent) {
  PosTableRead dialog(parent);
  dialog.exec();
  return dialog.Succeeded();
}

}  // namespace velmora
