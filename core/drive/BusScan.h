#pragma once

#include <string>

#include "core/drive/DriveState.h"
#include "core/drive/StepMachine.h"

namespace velmora {

// The bus scan of IDs 1 ... 99: each Tick() sends one Darvix_GetSlaveInfo (with its two log
// lines) into the caller's drive table. A failed probe is repeated for the same ID; the sixth
// failed probe of the scan ends it. At the end the drive records are counted, Connected and
// CurDrive of the selections (when given) are set and the selections seeded, and after a failed
// or empty scan the port closed. The machine ends
// Done when it found a drive and Failed otherwise; Outcome tells the two failures apart.
// A refused probe ends the scan at once with the refusal code's text.
class BusScan : public StepMachine {
 public:
  enum class Outcome { Running, Found, NoDrive, Failed };

  // Starts at ID 1 on `link` and fills `table`, which must outlive the scan.
  BusScan(Link& link, DriveRecordTable& table);
  // The same, and sets `selections.CurDrive` to 1 as the scan runs (the windows' selections).
  BusScan(Link& link, DriveRecordTable& table, DriveSelections& selections);

  // Runs to the end, calling `onProbe(id)` before each probe when given (progress display).
  template <typename OnProbe>
  Outcome Run(OnProbe onProbe) {
    while (!Finished()) {
      onProbe(m_id);
      Tick();
    }
    return m_outcome;
  }
  Outcome Run() {
    return Run([](int) {});
  }

  Outcome GetOutcome() const { return m_outcome; }
  int CurrentId() const { return m_id; }   // next ID to probe, or the last one probed
  int Failures() const { return m_failures; }
  int DriveCount() const { return m_count; }
  int SeededDrive() const { return m_lowest; }
  const DriveRecordTable& Table() const { return m_table; }
  int Progress() const override { return m_id * 100 / 99; }

  // Message(): "%d개의 드라이버가 연결되었습니다. ![%d]" when drives were found,
  // "연결된 드라이버가 없습니다.", "CRC에러" or the link-device message otherwise.
  // True for the error messages (caption "Error Message", warning icon).
  bool MessageIsError() const { return m_outcome == Outcome::NoDrive || m_outcome == Outcome::Failed; }

  static constexpr int kMaxFailures = 5;

 protected:
  void Step() override;

 private:
  void End();
  void SeedSelections(DriveSelections& selections) const;

  DriveRecordTable& m_table;
  DriveSelections* m_selections = nullptr;
  Outcome m_outcome = Outcome::Running;
  int m_id = 1;
  int m_failures = 0;
  int m_count = 0;
  int m_lowest = 0;
};

}  // namespace velmora
