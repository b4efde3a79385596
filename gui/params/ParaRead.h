#pragma once

#include <cstdint>

#include "gui/common/SweepProgressDialog.h"

namespace velmora {

// "Parameter Read": reads all 32 parameters of the drive it is given into DriveSettings, one per tick of
// timer 9997 (1 ms), and tells its caller through readResult() whether all were read. A failed
// read shows its message ("CRC에러" or the communication error) and closes the window. The close
// box or Escape ends the read early, quietly, with readResult() 0 as well: a read cut short left
// values that were never read, which no caller may show as current. Cancelled() tells the two
// apart, so that a caller says nothing after a cancel.
class ParaRead : public SweepProgressDialog {
  Q_OBJECT
 public:
  ParaRead(QWidget* parent, std::int32_t driveId);

  // 1 only when all 32 parameters were read.
  int readResult() const { return m_readResult; }
  bool Cancelled() const { return Machine().GetState() == StepMachine::State::Cancelled; }

  // Creates, runs and destroys the window reading `driveId` and returns its readResult;
  // `cancelled`, when given, is set when the user ended the read.
  static int Run(QWidget* parent, std::int32_t driveId, bool* cancelled = nullptr);

  static constexpr int kTimerPeriodMs = 1;

 protected:
  void OnSweepEnd(bool succeeded) override;
  void done(int result) override;

 private:
  int m_readResult = 0;
};

}  // namespace velmora
