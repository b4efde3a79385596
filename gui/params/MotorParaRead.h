#pragma once

#include "gui/common/SweepProgressDialog.h"

namespace velmora {

// "Motor Parameter Read": reads (motorWriteMode 0) or writes (1) the motor parameters of
// ReadDrive, one per tick of timer 9967 (1 ms). The first failure shows its message and
// closes the window; values already read or written stay.
class MotorParaRead : public SweepProgressDialog {
  Q_OBJECT
 public:
  explicit MotorParaRead(QWidget* parent = nullptr);
  ~MotorParaRead() override;

  bool Succeeded() const { return m_resultFlag == 1; }

  static constexpr int kTimerPeriodMs = 1;

 protected:
  void showEvent(QShowEvent* event) override;
  void OnSweepEnd(bool succeeded) override;

 private:
  int m_resultFlag = 1;
};

}  // namespace velmora
