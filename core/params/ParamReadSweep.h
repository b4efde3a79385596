#pragma once

#include <cstdint>
#include <functional>

#include "core/drive/StepMachine.h"
#include "core/params/DriveSettings.h"
#include "core/params/ParameterTable.h"

namespace velmora {

// The read of all 32 parameters of one drive: the first 20 ticks only settle, then each tick
// sends one Darvix_GetParameter (with its log line) and stores the value through
// StoreParameterValue (so an index above 15 becomes 11). The first request marks every
// parameter of the drive unknown, so after a cancel or a failure only the values read count as
// known. The first failure ends the sweep with readResult() 0 and a
// message; values already read stay.
class ParamReadSweep : public StepMachine {
 public:
  static constexpr int kSettlingTicks = 20;

  // Reads into the drive's record of `settings` (which must outlive the sweep); a drive outside
  // the table is asked all the same, and its values go nowhere.
  ParamReadSweep(Link& link, std::int32_t driveId, DriveSettingsTable& settings);
  // Reads into `into` (a job's own copy of the drive's settings, which must outlive the sweep):
  // its known flags are cleared at the first request.
  ParamReadSweep(Link& link, std::int32_t driveId, DriveSettingsRecord& into);

  // n x 100 / 32 rounded down.
  int Progress() const override { return m_next * 100 / kParameterCount; }
  int NextNumber() const { return m_next; }  // parameters read so far
  // 0 after a failed read, else 1 (also after a cancel).
  int readResult() const { return GetState() == State::Failed ? 0 : 1; }

 protected:
  void Step() override;

 private:
  std::function<void(int number, std::int32_t value)> m_store;
  std::function<void()> m_forget;
  int m_next = 0;
};

}  // namespace velmora
