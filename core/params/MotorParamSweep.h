#pragma once

#include <cstdint>

#include "core/drive/StepMachine.h"
#include "core/params/MotorParameters.h"

namespace velmora {

// The motor-parameter read or write over the defined rows 0 ... 130 (drive parameter numbers
// 100 ... 230; never a number below 100). The first 20 ticks settle, then each tick reads or
// writes one row of MotorValues of the sweep's drive, with its log line. A read first marks
// every value of the drive unknown; a write passes over unknown rows (several in one tick,
// still at most one request per tick). The first failure ends the sweep with a message;
// values already read or written stay.
class MotorParamSweep : public StepMachine {
 public:
  enum class Mode { Read, Write };

  static constexpr int kSettlingTicks = 20;
  static constexpr int kRows = kMotorParameterDefined;

  // Reads into or writes from `values`, whose `known` marks what a read got or a write may
  // send; both must outlive the sweep.
  MotorParamSweep(Link& link, std::int32_t driveId, Mode mode, MotorValueRow& values,
                  MotorKnownRow& known);

  Mode GetMode() const { return m_mode; }
  // Rows done x 100 / 131.
  int Progress() const override { return m_next * 100 / kRows; }
  int NextIndex() const { return m_next; }
  // 0 after a failure, else 1.
  int result() const { return GetState() == State::Failed ? 0 : 1; }

 protected:
  void Step() override;

 private:
  bool Known(int index) const { return m_known[static_cast<std::size_t>(index)]; }

  Mode m_mode;
  MotorValueRow& m_values;
  MotorKnownRow& m_known;
  int m_next = 0;
};

}  // namespace velmora
