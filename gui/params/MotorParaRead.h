#pragma once

#include "core/params/MotorParamSweep.h"
#include "gui/common/SweepProgressDialog.h"

namespace velmora {

// "Motor Parameter Read": reads or writes the motor parameters of ReadDrive between the drive
// and the session's motor values, one per tick of timer 9967 (1 ms). The first failure shows its message and
// closes the window; values already read or written stay.
class MotorParaRead : public SweepProgressDialog {
  Q_OBJECT
 public:
  MotorParaRead(QWidget* parent, MotorParamSweep::Mode mode);
  ~MotorParaRead() override;

  bool Succeeded() const { return m_resultFlag == 1; }
  bool Writing() const { return m_mode == MotorParamSweep::Mode::Write; }

  static constexpr int kTimerPeriodMs = 1;

 protected:
  void showEvent(QShowEvent* event) override;
  void OnSweepEnd(bool succeeded) override;

 private:
  MotorParamSweep::Mode m_mode;
  int m_resultFlag = 1;
};

}  // namespace velmora
