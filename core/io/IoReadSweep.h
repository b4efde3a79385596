#pragma once

#include <cstdint>

#include "core/drive/StepMachine.h"
#include "core/params/DriveSettings.h"
#include "core/io/IoTables.h"

namespace velmora {

// The I/O read: each tick sends one Darvix_GetIOAssignMap (with its log line) for terminals
// 0 ... 25 in order and stores the answer in the record it was given (terminals 0 ... 11 as outputs,
// 12 ... 25 as inputs 0 ... 13). No settling ticks. The first failure ends the read with
// "CRC에러" or the communication-error text; terminals already read keep their new values.
class IoReadSweep : public StepMachine {
 public:
  // Reads into `into` (the caller's copy of the drive's settings, which must outlive the sweep).
  IoReadSweep(Link& link, std::int32_t driveId, DriveSettingsRecord& into);

  // The window's bar is full after the first terminal.
  int Progress() const override { return m_next > 0 ? 100 : 0; }
  int NextTerminal() const { return m_next; }  // terminals read so far

 protected:
  void Step() override;

 private:
  DriveSettingsRecord& m_into;
  int m_next = 0;
};

}  // namespace velmora
