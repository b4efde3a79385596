#pragma once

#include <QDialog>
#include <memory>

class QProgressBar;
class QTimer;

namespace velmora {

class MotorParamSweep;

// "Motor Parameter Read": reads (motorWriteMode 0) or writes (1) the motor parameters of
// ReadDrive, one per tick of timer 9967 (1 ms). The first failure shows its message and
// closes the window; values already read or written stay.
class MotorParaRead : public QDialog {
  Q_OBJECT
 public:
  explicit MotorParaRead(QWidget* parent = nullptr);
  ~MotorParaRead() override;

  int exec() override;
  void Step();  // one timer tick

  bool Succeeded() const { return m_resultFlag == 1; }
  QProgressBar* Progress() const { return m_progress; }

  static constexpr int kTimerPeriodMs = 1;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  QProgressBar* m_progress;
  QTimer* m_timer;
  std::unique_ptr<MotorParamSweep> m_sweep;
  int m_resultFlag = 1;
};

}  // namespace velmora
