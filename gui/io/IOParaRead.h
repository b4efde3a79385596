#pragma once

#include "gui/common/SweepProgressDialog.h"

namespace velmora {

// "Parameter Read" for the I/O assignment: reads terminals 0 ... 25 of IoDrive into
// DriveSettings, one per tick of timer 9996 (1 ms). A failure shows "CRC에러" or the
// communication error and closes the window; callers go on either way.
class IOParaRead : public SweepProgressDialog {
  Q_OBJECT
 public:
  explicit IOParaRead(QWidget* parent = nullptr);

  // Creates, runs and destroys the window for IoDrive; true when all 26 terminals were read.
  static bool Run(QWidget* parent);

  static constexpr int kTimerPeriodMs = 1;
};

}  // namespace velmora
