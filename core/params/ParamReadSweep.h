#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/params/ParameterTable.h"

namespace velmora {

// The read of all 32 parameters of one drive as a step machine, one Tick() per timer tick:
// the first 20 ticks only settle, then each tick sends one Darvix_GetParameter (with its log
// line) and stores the value through StoreParameterValue (so an index above 15 becomes 11).
// The first failure ends the sweep with readResult() 0 and a message; values already read stay.
class ParamReadSweep {
 public:
  enum class State { Settling, Reading, Done, Failed, Cancelled };
  // Where a value goes; the default is StoreParameterValue(driveId, number, value).
  using StoreFn = std::function<void(int number, std::int32_t value)>;

  static constexpr int kSettlingTicks = 20;

  // Reads ReadDrive as it is now.
  ParamReadSweep();
  explicit ParamReadSweep(std::int32_t driveId, StoreFn store = {});

  // One timer tick; returns the state after it. Does nothing once finished.
  State Tick();
  // Close box or Escape: ends the sweep early; readResult() stays 1.
  void Cancel();

  State GetState() const { return m_state; }
  bool Finished() const { return m_state == State::Done || m_state == State::Failed ||
                                 m_state == State::Cancelled; }
  bool Settling() const { return m_state == State::Settling; }
  // n x 100 / 32 rounded down, for a 0 ... 100 progress bar.
  int Progress() const { return m_next * 100 / kParameterCount; }
  int NextNumber() const { return m_next;}  // parameters read so far
  int readResult() const { return m_readResult; }
  int LastResult() const { return m_lastResult; }  // of the last operation
  std::int32_t DriveId() const { return m_driveId; }
  // After a failure: "CRC에러" or the communication-error text (caption "Error Message").
  const std::string& Message() const { return m_message; }

 private:
  std::int32_t m_driveId;
  StoreFn m_store;
  State m_state = State::Settling;
  int m_ticks = 0;
  int m_next = 0;
  int m_readResult = 1;
  int m_lastResult = 1;
  std::string m_message;
};

}  // namespace velmora
