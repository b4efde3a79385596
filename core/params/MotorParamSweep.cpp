/*
 * Runs a read or write of a drive's motor parameters through the link, one row per tick, keeping
 * row values and their known flags in the caller's arrays. Each request is logged first, then the
 * drive operation is called; a result other than 1 stops the sweep at that parameter number.
 */
#include "core/params/MotorParamSweep.h"

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"

namespace velmora {

static_assert(MotorParameterNumber(MotorParamSweep::kRows - 1) <= 255,
              "motor parameter numbers must fit one byte");
static_assert(MotorParamSweep::kRows <= kMotorValueCount, "every swept row needs storage");

MotorParamSweep::MotorParamSweep(Link& link, std::int32_t driveId, Mode mode,
                                 MotorValueRow& values, MotorKnownRow& known)
    : StepMachine(link, driveId, kSettlingTicks), m_mode(mode), m_values(values), m_known(known) {}

void MotorParamSweep::Step() {
  Link& link = GetLink();
  const auto id = static_cast<std::uint8_t>(DriveId());
  // Only on the first tick of a read, so a read that fails midway leaves just the rows it got
  // marked known.
  if (m_mode == Mode::Read && m_next == 0) m_known.fill(false);
  // Rows never read or typed are passed over without a request.
  if (m_mode == Mode::Write) {
    while (m_next < kRows && !Known(m_next)) ++m_next;
    if (m_next == kRows) return Finish();
  }
  const auto number = static_cast<std::uint8_t>(MotorParameterNumber(m_next));
  int result = 0;
  if (m_mode == Mode::Read) {
    LogGetParameter(link, id, number);
    const auto reply = Darvix_GetParameter(link, id, number);
    result = reply.result;
    if (result == 1) {
      // Only the low byte is kept, and the known flag is set only after a reply with result 1.
      m_values[static_cast<std::size_t>(m_next)] = static_cast<std::uint8_t>(reply.value & 0xFF);
      m_known[static_cast<std::size_t>(m_next)] = true;
    }
  } else {
    const std::int32_t value = m_values[static_cast<std::size_t>(m_next)];
    LogSetParameter(link, id, number, value);
    result = Darvix_SetParameter(link, id, number, value);
  }
  SetLastResult(result);
  if (result != 1) return FailAt(result, number);
  ++m_next;
  // A write ends with the last known row, not a tick later.
  if (m_mode == Mode::Write)
    while (m_next < kRows && !Known(m_next)) ++m_next;
  if (m_next == kRows) Finish();
}

}  // namespace velmora
