#include "gui/params/MotorParaRead.h"

#include "gui/common/Trace.h"
#include "core/params/MotorParamSweep.h"

namespace velmora {

MotorParaRead::MotorParaRead(QWidget* parent)
    : SweepProgressDialog(parent, QStringLiteral("motorParaRead"),
                          QStringLiteral("Motor Parameter Read"), kTimerPeriodMs),
      m_sweep(std::make_unique<MotorParamSweep>()) {
  qCDebug(lcTrace, "MotorParaRead_INIT1");
}

MotorParaRead::~MotorParaRead() { qCDebug(lcTrace, "MotorParaRead_END"); }

void MotorParaRead::showEvent(QShowEvent* event) {
  qCDebug(lcTrace, "MotorParaRead_INIT2");
  SweepProgressDialog::showEvent(event);
}

bool MotorParaRead::SweepFinished() const { return m_sweep->Finished(); }

SweepProgressDialog::TickResult MotorParaRead::TickSweep() {
  TickResult result;
  const MotorParamSweep::State state = m_sweep->Tick();
  if (state == MotorParamSweep::State::Done) {
    result.outcome = Outcome::Done;
  } else if (state == MotorParamSweep::State::Failed) {
    result.outcome = Outcome::Failed;
    result.failureText = m_sweep->Message();
  }
  result.progress = m_sweep->Progress();
  return result;
}

void MotorParaRead::OnSweepEnd(bool succeeded) {
  if (!succeeded) m_resultFlag = 0;
  qCDebug(lcTrace, "MotorParaRead_TIMEREND");
}

void MotorParaRead::done(int result) {
  StopTimer();
  SweepProgressDialog::done(result);
}

}  // namespace velmora
