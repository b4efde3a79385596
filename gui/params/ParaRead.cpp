#include "gui/params/ParaRead.h"

#include "gui/common/Trace.h"
#include "core/params/ParamReadSweep.h"

namespace velmora {

ParaRead::ParaRead(QWidget* parent)
    : SweepProgressDialog(parent, QStringLiteral("paraRead"), QStringLiteral("Parameter Read"),
                          kTimerPeriodMs),
      m_sweep(std::make_unique<ParamReadSweep>()) {
  qCDebug(lcTrace, "PARAREAD_INIT1");
}

ParaRead::~ParaRead() = default;

int ParaRead::Run(QWidget* parent) {
  ParaRead dialog(parent);
  dialog.exec();
  return dialog.readResult();
}

bool ParaRead::SweepFinished() const { return m_sweep->Finished(); }

SweepProgressDialog::TickResult ParaRead::TickSweep() {
  TickResult result;
  switch (m_sweep->Tick()) {
    case ParamReadSweep::State::Done:
      result.outcome = Outcome::Done;
      break;
    case ParamReadSweep::State::Failed:
      result.outcome = Outcome::Failed;
      result.failureText = m_sweep->Message();
      break;
    default:
      break;
  }
  result.progress = m_sweep->Progress();
  return result;
}

void ParaRead::OnSweepEnd(bool succeeded) {
  if (!succeeded) m_readResult = 0;
  qCDebug(lcTrace, "PARAREAD_TIMEREND");
}

// Close box and Escape end the read early; what was read so far stays.
void ParaRead::done(int result) {
  StopTimer();
  m_sweep->Cancel();
  SweepProgressDialog::done(result);
}

}  // namespace velmora
