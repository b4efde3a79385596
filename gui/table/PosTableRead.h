#pragma once

#include "gui/common/SweepProgressDialog.h"

namespace velmora {

// "Position Table Read": moves the motion table between TableReadDrive and PosTable, one item
// per tick of timer 9992 (1 ms), reading when TableWriteMode is 0 and writing when it is 1. A
// failure shows its message ("CRC에러" or the communication error) and closes the window.
class PosTableRead : public SweepProgressDialog {
  Q_OBJECT
 public:
  explicit PosTableRead(QWidget* parent = nullptr);

  bool Succeeded() const { return m_succeeded; }

  // Creates, runs and destroys the window; true when the whole transfer went through.
  static bool Run(QWidget* parent);

  static constexpr int kTimerPeriodMs = 1;

 protected:
  void OnSweepEnd(bool succeeded) override { m_succeeded = succeeded; }

 private:
  bool m_succeeded = false;
};

}  // namespace velmora
