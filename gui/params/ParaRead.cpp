#include "params/ParaRead.h"

#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Prompts.h"
#include "common/Trace.h"
#include "params/ParamReadSweep.h"

namespace velmora {

ParaRead::ParaRead(QWidget* parent)
    : QDialog(parent), m_progress(new QProgressBar(this)), m_timer(new QTimer(this)),
      m_sweep(std::make_unique<ParamReadSweep>()) {
  qCDebug(lcTrace, "PARAREAD_INIT1");
  setObjectName(QStringLiteral("paraRead"));
  setWindowTitle(QStringLiteral("Parameter Read"));
  m_progress->setObjectName(QStringLiteral("progress1126"));
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->addWidget(m_progress);
  setFixedSize(300, 60);

  m_timer->setTimerType(Qt::PreciseTimer);
  m_timer->setInterval(kTimerPeriodMs);
  connect(m_timer, &QTimer::timeout, this, &ParaRead::Step);
}

ParaRead::~ParaRead() = default;

int ParaRead::exec() {
  m_timer->start();
  return QDialog::exec();
}

int ParaRead::Run(QWidget* parent) {
  ParaRead dialog(parent);
  dialog.exec();
  return dialog.readResult();
}

void ParaRead::Step() {
  if (m_sweep->Finished()) return;
  switch (m_sweep->Tick()) {
    case ParamReadSweep::State::Settling:
    case ParamReadSweep::State::Reading:
      m_progress->setValue(m_sweep->Progress());
      break;
    case ParamReadSweep::State::Done:
      m_progress->setValue(m_sweep->Progress());
      Finish();
      accept();
      break;
    case ParamReadSweep::State::Failed:
      m_readResult = 0;
      Finish();
      // The box is shown with the timer stopped, so no tick runs under it.
      ShowErrorMessage(QString::fromStdString(m_sweep->Message()));
      accept();
      break;
    case ParamReadSweep::State::Cancelled:
      break;
  }
}

void ParaRead::Finish() {
  m_timer->stop();
  qCDebug(lcTrace, "PARAREAD_TIMEREND");
}

// Close box and Escape end the read early; what was read so far stays.
void ParaRead::done(int result) {
  m_timer->stop();
  m_sweep->Cancel();
  QDialog::done(result);
}

}  // namespace velmora
