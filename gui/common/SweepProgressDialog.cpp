/*
 * Runs a step machine modally behind a progress bar. exec starts the timer, and each timeout calls
 * Step, which ticks the machine once and copies its progress to the bar. When the machine finishes
 * by itself, Step stops the timer, calls OnSweepEnd, shows any failure and accepts. done stops the
 * timer and cancels the machine on every close, including that accept.
 */
#include "gui/common/SweepProgressDialog.h"

#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/common/Prompts.h"
#include "gui/common/WindowLanguage.h"

namespace velmora {

SweepProgressDialog::SweepProgressDialog(QWidget* parent, const QString& objectName,
                                         const QString& title, int periodMs,
                                         std::unique_ptr<StepMachine> machine)
    : QDialog(parent),
      m_machine(std::move(machine)),
      m_progress(new QProgressBar(this)),
      m_timer(new QTimer(this)) {
  setObjectName(objectName);
  // The machine takes its texts in the window language before the first tick.
  if (m_machine) m_machine->SetLanguage(UiLanguage());
  setWindowTitle(title);
  m_progress->setObjectName(QStringLiteral("progress1126"));
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->addWidget(m_progress);
  setFixedSize(300, 60);

  m_timer->setTimerType(Qt::PreciseTimer);
  m_timer->setInterval(periodMs);
  connect(m_timer, &QTimer::timeout, this, &SweepProgressDialog::Step);
}

SweepProgressDialog::~SweepProgressDialog() = default;

int SweepProgressDialog::exec() {
  m_timer->start();
  return QDialog::exec();
}

void SweepProgressDialog::Step() {
  // A timeout queued before the timer stopped does nothing.
  if (m_machine->Finished()) return;
  m_machine->Tick();
  m_progress->setValue(m_machine->Progress());
  if (!m_machine->Finished()) return;
  m_timer->stop();
  // Only State::Done counts as success; any other finished state shows the machine's message.
  const bool succeeded = m_machine->GetState() == StepMachine::State::Done;
  OnSweepEnd(succeeded);
  // The box is shown with the timer stopped, so no tick runs under it.
  if (!succeeded) ShowErrorMessage(QString::fromStdString(m_machine->Message()));
  // accept reaches done, which also cancels the machine that has already finished.
  accept();
}

void SweepProgressDialog::done(int result) {
  m_timer->stop();
  m_machine->Cancel();
  QDialog::done(result);
}

}  // namespace velmora
