#pragma once

#include <QDialog>
#include <memory>

#include "core/drive/StepMachine.h"

class QProgressBar;
class QTimer;

namespace velmora {

// A small modal progress window over any core step machine: its timer calls Tick() once per
// period, the bar follows Progress(), and a failure shows the machine's message ("Error Message",
// warning icon) with the timer stopped before the window closes. The close box and Escape cancel
// the machine; what it did so far stays.
class SweepProgressDialog : public QDialog {
  Q_OBJECT
 public:
  SweepProgressDialog(QWidget* parent, const QString& objectName, const QString& title,
                      int periodMs, std::unique_ptr<StepMachine> machine);
  ~SweepProgressDialog() override;

  // Runs modally; the machine starts with the window.
  int exec() override;
  // One timer tick (tests call it directly).
  void Step();
  QProgressBar* Progress() const { return m_progress; }
  const StepMachine& Machine() const { return *m_machine; }

 protected:
  // Called once when the machine ends by itself, before a failure message is shown.
  virtual void OnSweepEnd(bool /*succeeded*/) {}
  void done(int result) override;

 private:
  std::unique_ptr<StepMachine> m_machine;
  QProgressBar* m_progress;
  QTimer* m_timer;
};

}  // namespace velmora
