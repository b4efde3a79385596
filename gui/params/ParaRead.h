#pragma once

#include "gui/common/SweepProgressDialog.h"

namespace velmora {

// "Parameter Read": reads all 32 parameters of ReadDrive into DriveSettings, one per tick of
// timer 9997 (1 ms), and tells its caller through readResult() whether all were read. A failed
// read shows its message ("CRC에러" or the communication error) and closes the window; the
// close box or Escape ends the read early with readResult() still 1.
class ParaRead : public SweepProgressDialog {
  Q_OBJECT
 public:
  explicit ParaRead(QWidget* parent = nullptr);

  int readResult() const { return m_readResult; }

  // Sets nothing: the caller sets ReadDrive first. Creates, runs and destroys the window and
  // returns its readResult.
  static int Run(QWidget* parent);

  static constexpr int kTimerPeriodMs = 1;

 protected:
  void OnSweepEnd(bool succeeded) override;

 private:
  int m_readResult = 1;
};

}  // namespace velmora
