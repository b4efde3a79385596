#include "gui/params/ParaRead.h"

#include "core/drive/DriveState.h"
#include "core/params/ParamReadSweep.h"
#include "gui/common/Trace.h"

namespace velmora {

ParaRead::ParaRead(QWidget* parent)
    : SweepProgressDialog(parent, QStringLiteral("paraRead"), QStringLiteral("Parameter Read"),
                          kTimerPeriodMs, std::make_unique<ParamReadSweep>(ReadDrive)) {
  qCDebug(lcTrace, "PARAREAD_INIT1");
}

int ParaRead::Run(QWidget* parent) {
  ParaRead dialog(parent);
  dialog.exec();
  return dialog.readResult();
}

void ParaRead::OnSweepEnd(bool succeeded) {
  if (!succeeded) m_readResult = 0;
  qCDebug(lcTrace, "PARAREAD_TIMEREND");
}

}  // namespace velmora
