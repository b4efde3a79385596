/*
 * Sends the kept assignment one terminal per tick. Only the first non-1 reply's result, code and
 * text are kept, so the send runs through all 24 terminals yet can still end Failed.
 */
#include "core/io/IoSendSweep.h"

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/SweepMessages.h"

namespace velmora {

const char* IoSentText(Language language) {
  static constexpr TextPair kSent = {kIoSentText, "Sent."};
  return Pick(kSent, language);
}

IoSendSweep::IoSendSweep(Link& link, std::int32_t driveId, const DriveSettingsRecord& settings)
    : StepMachine(link, driveId, 0), m_settings(settings) {}

void IoSendSweep::Step() {
  const auto id = static_cast<std::uint8_t>(DriveId());
  const TerminalAssignment pair = StoredAssignment(m_settings, m_next);
  const auto terminal = static_cast<std::uint8_t>(m_next);
  const auto level = static_cast<std::uint8_t>(pair.level);
  LogSetIOAssignMap(GetLink(), id, terminal, pair.function, level);
  const int result = Darvix_SetIOAssignMap(GetLink(), id, terminal,
                                           static_cast<std::uint16_t>(pair.function), level);
  SetLastResult(result);
  // m_firstFailed guards this, so later failures never replace the first one's captured text.
  if (result != 1 && m_firstFailed < 0) {
    m_firstFailed = m_next;
    m_firstFailedResult = result;
    // A refusal's text names the code of this reply, so it is taken now, not at the end.
    m_firstFailedCode = SweepFailureCode(GetLink(), result);
    m_firstFailedText = SweepFailureText(GetLink(), result, DriveId(), -1, GetLanguage());
  }
  // A reply of 0 (no answer) ends the sweep with Fail(0), even when an earlier terminal had
  // already recorded a different failure.
  if (result == 0) return Fail(0);
  if (++m_next < kSendTerminalCount) return;
  // After the last terminal, any recorded failure wins over the sent text.
  if (m_firstFailed >= 0) return FailCoded(m_firstFailedResult, m_firstFailedCode, m_firstFailedText);
  Finish(IoSentText(GetLanguage()));
}

}  // namespace velmora
