#pragma once

#include <QDialog>
#include <string>

class QProgressBar;
class QTimer;

namespace velmora {

// A small modal progress window over a core sweep: its timer calls TickSweep() once per period,
// the bar follows the sweep, and the first failure shows its message ("Error Message", warning
// icon) with the timer stopped before the window closes.
class SweepProgressDialog : public QDialog {
  Q_OBJECT
 public:
  // Runs modally; the sweep starts with the window.
  int exec() override;
  // One timer tick (tests call it directly).
  void Step();
  QProgressBar* Progress() const { return m_progress; }

 protected:
  enum class Outcome { Running, Done, Failed };
  struct TickResult {
    Outcome outcome = Outcome::Running;
    int progress = 0;
    std::string failureText;
  };

  SweepProgressDialog(QWidget* parent, const QString& objectName, const QString& title,
                      int periodMs);

  virtual bool SweepFinished() const = 0;
  virtual TickResult TickSweep() = 0;
  // Called once when the sweep ends by itself, before a failure message is shown.
  virtual void OnSweepEnd(bool succeeded) = 0;

  void StopTimer();

 private:
  QProgressBar* m_progress;
  QTimer* m_timer;
};

}  // namespace velmora
