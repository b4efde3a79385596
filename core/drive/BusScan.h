#pragma once

#include <string>

namespace velmora {

// The bus scan of IDs 1 ... 99 as a step machine: each Tick() sends one Darvix_GetSlaveInfo
// (with its two log lines) into DriveTable. A failed probe is repeated for the same ID; the
// sixth failed probe of the scan ends it. At the end the drive records are counted, Connected
// and CurDrive are set, the selections seeded, and after a failed or empty scan the port closed.
class BusScan {
 public:
  enum class State { Running, Found, NoDrive, Failed };

  // Starts at ID 1; sets CurDrive to 1 as the scan runs.
  BusScan();

  // One probe; returns the state after it. Does nothing once finished.
  State Tick();
  // Runs to the end, calling `onProbe(id)` before each probe when given (progress display).
  template <typename OnProbe>
  State Run(OnProbe onProbe) {
    while (m_state == State::Running) {
      onProbe(m_id);
      Tick();
    }
    return m_state;
  }
  State Run() {
    return Run([](int) {});
  }

  State GetState() const { return m_state; }
  int CurrentId() const { return m_id; }   // next ID to probe, or the last one probed
  int Failures() const { return m_failures; }
  int LastResult() const { return m_lastResult; }
  int DriveCount() const { return m_count; }
  int SeededDrive() const { return m_lowest; }

  // The message the scan ends with: "%d개의 드라이버가 연결되었습니다. ![%d]" when drives were
  // found, "연결된 드라이버가 없습니다.", "CRC에러" or the link-device message otherwise.
  std::string Message() const;
  // True for the error messages (caption "Error Message", warning icon).
  bool MessageIsError() const { return m_state == State::NoDrive || m_state == State::Failed; }

  static constexpr int kMaxFailures = 5;

 private:
  void Finish();

  State m_state = State::Running;
  int m_id = 1;
  int m_failures = 0;
  int m_lastResult = 0;
  int m_count = 0;
  int m_lowest = 0;
};

}  // namespace velmora
