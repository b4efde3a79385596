#pragma once

#include "core/table/PosTableTransfer.h"
#include "gui/common/SweepProgressDialog.h"

namespace velmora {

// "Position Table Read": moves a motion table between a drive and the table it is given, one
// item per tick of timer 9992 (1 ms), reading or writing. A failure shows its message
// ("CRC에러" or the communication error) and closes the window.
class PosTableRead : public SweepProgressDialog {
  Q_OBJECT
 public:
  PosTableRead(QWidget* parent, std::int32_t driveId, PosTableTransfer::Mode mode,
               MotionTable& table);

  bool Succeeded() const { return m_succeeded; }

  // Creates, runs and destroys the window; true when the whole transfer went through.
  static bool Run(QWidget* parent, std::int32_t driveId, PosTableTransfer::Mode mode,
                  MotionTable& table);

  static constexpr int kTimerPeriodMs = 1;

 protected:
  void OnSweepEnd(bool succeeded) override { m_succeeded = succeeded; }

 private:
  bool m_succeeded = false;
};

}  // namespace velmora
