#pragma once

#include <cstdint>
#include <string>

#include "core/drive/StepMachine.h"
#include "core/params/DriveSettings.h"
#include "core/io/IoTables.h"

namespace velmora {

inline constexpr const char* kIoSentText = "전송되었습니다.";
const char* IoSentText(Language language);

// The send-all after DEFAULT or LOAD (FILE): each tick sends one Darvix_SetIOAssignMap (with
// its log line) for terminals 0 ... 23 in order, with the pair StoredAssignment gives
// (outputs 0 ... 11, then inputs 0 ... 11 of the settings). A terminal that gets no answer
// ends the send at once (Failed, LastResult() 0). A reply that failed its CRC twice or a
// refusal does not stop the send, but the end is then Failed with the first such failure's
// text ("CRC에러", the refusal) instead of "전송되었습니다.", so a terminal the drive may not
// have taken is never announced as sent.
class IoSendSweep : public StepMachine {
 public:
  // Sends the assignment of `settings` as it is now (a copy is kept).
  IoSendSweep(Link& link, std::int32_t driveId, const DriveSettingsRecord& settings);

  int Progress() const override { return m_next * 100 / kSendTerminalCount; }
  int NextTerminal() const { return m_next; }
  // The first terminal whose send did not return 1, -1 when none.
  int FirstFailedTerminal() const { return m_firstFailed; }

 protected:
  void Step() override;

 private:
  DriveSettingsRecord m_settings;
  int m_next = 0;
  int m_firstFailed = -1;
  int m_firstFailedResult = 1;
  std::string m_firstFailedText;
  int m_firstFailedCode = 0;
};

}  // namespace velmora
