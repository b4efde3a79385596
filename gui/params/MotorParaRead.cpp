#include "params/MotorParaRead.h"

#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Prompts.h"
#include "common/Trace.h"
#include "params/MotorParamSweep.h"

namespace velmora {

MotorParaRead::MotorParaRead(QWidget* parent)
    : QDialog(parent), m_progress(new QProgressBar(this)), m_timer(new QTimer(this)),
      m_sweep(std::make_unique<MotorParamSweep>()) {
  qCDebug(lcTrace, "MotorParaRead_INIT1");
  setObjectName(QStringLiteral("motorParaRead"));
  setWindowTitle(QStringLiteral("Motor Parameter Read"));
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
  connect(m_timer, &QTimer::timeout, this, &MotorParaRead::Step);
}

MotorParaRead::~MotorParaRead() { qCDebug(lcTrace, "MotorParaRead_END"); }

int MotorParaRead::exec() {
  m_timer->start();
  return QDialog::exec();
}

void MotorParaRead::showEvent(QShowEvent* event) {
  qCDebug(lcTrace, "MotorParaRead_INIT2");
  QDialog::showEvent(event);
}

void MotorParaRead::Step() {
  if (m_sweep->Finished()) return;
  const MotorParamSweep::State state = m_sweep->Tick();
  m_progress->setValue(m_sweep->Progress());
  if (state == MotorParamSweep::State::Done) {
    m_timer->stop();
    qCDebug(lcTrace, "MotorParaRead_TIMEREND");
    accept();
  } else if (state == MotorParamSweep::State::Failed) {
    m_resultFlag = 0;
    m_timer->stop();
    qCDebug(lcTrace, "MotorParaRead_TIMEREND");
    ShowErrorMessage(QString::fromStdString(m_sweep->Message()));
    accept();
  }
}

void MotorParaRead::done(int result) {
  m_timer->stop();
  QDialog::done(result);
}

}  // namespace velmora
