/*
 * Runs the motor parameter sweep for ReadDrive inside a progress dialog. The sweep is built over
 * the session's drive link and that drive's value and known arrays, in the given read or write
 * mode. The base dialog drives the sweep and then calls OnSweepEnd, whose flag Succeeded()
 * reports.
 */
#include "gui/params/MotorParaRead.h"

#include "core/drive/DriveState.h"
#include "core/params/MotorParamSweep.h"
#include "gui/app/AppSession.h"
#include "gui/common/Trace.h"

namespace velmora {

MotorParaRead::MotorParaRead(QWidget* parent, MotorParamSweep::Mode mode)
    : SweepProgressDialog(
          parent, QStringLiteral("motorParaRead"), QStringLiteral("Motor Parameter Read"),
          kTimerPeriodMs,
          std::make_unique<MotorParamSweep>(Session().DriveLink(), Session().ReadDrive, mode,
                                            Session().MotorValues.values[Session().ReadDrive],
                                            Session().MotorValues.known[Session().ReadDrive])),
      m_mode(mode) {
  qCDebug(lcTrace, "MotorParaRead_INIT1");
}

MotorParaRead::~MotorParaRead() { qCDebug(lcTrace, "MotorParaRead_END"); }

void MotorParaRead::showEvent(QShowEvent* event) {
  qCDebug(lcTrace, "MotorParaRead_INIT2");
  SweepProgressDialog::showEvent(event);
}

void MotorParaRead::OnSweepEnd(bool succeeded) {
  // m_resultFlag starts at 1, so only a failed sweep clears it.
  if (!succeeded) m_resultFlag = 0;
  qCDebug(lcTrace, "MotorParaRead_TIMEREND");
}

}  // namespace velmora
