#pragma once

#include <QDialog>
#include <memory>

class QProgressBar;
class QTimer;

namespace velmora {

class ParamReadSweep;

// "Parameter Read": reads all 32 parameters of ReadDrive into DriveSettings, one per tick of
// timer 9997 (1 ms), and tells its caller through readResult() whether all were read. A failed
// read shows its message ("CRC에러" or the communication error) and closes the window; the
// close box or Escape ends the read early with readResult() still 1.
class ParaRead : public QDialog {
  Q_OBJECT
 public:
  explicit ParaRead(QWidget* parent = nullptr);
  ~ParaRead() override;

  // Runs modally with the timer; the read starts with the window.
  int exec() override;
  // One timer tick (also for drawing the window half way through).
  void Step();

  int readResult() const { return m_readResult; }
  QProgressBar* Progress() const { return m_progress; }

  // Sets nothing: the caller sets ReadDrive first. Creates, runs and destroys the window and
  // returns its readResult.
  static int Run(QWidget* parent);

  static constexpr int kTimerPeriodMs = 1;

 protected:
  void done(int result) override;

 private:
  void Finish();

  QProgressBar* m_progress;
  QTimer* m_timer;
  std::unique_ptr<ParamReadSweep> m_sweep;
  int m_readResult = 1;
};

}  // namespace velmora
