/*
 * Writes a drive's known parameters one per tick, then optionally saves them to ROM. The
 * constructors set m_values and m_known either over the live settings table or over a private copy
 * of a record. Step walks the numbers through SkipUnknown; Record keeps the failure count and the
 * first failure; End or FailCoded closes the sweep with the matching message.
 */
#include "core/params/ParamWriteSweep.h"

#include <memory>

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/SweepMessages.h"
#include "core/link/Link.h"
#include "core/params/DriveSettings.h"

namespace velmora {

namespace {

constexpr TextPair kSaved = {kSavedText, "Saved."};
constexpr TextPair kSaveConfirm = {kSaveConfirmText, "Save to the drive ?"};

}  // namespace

const char* SavedText(Language language) { return Pick(kSaved, language); }
const char* SaveConfirmText(Language language) { return Pick(kSaveConfirm, language); }

namespace {
// Clamps the requested count to 0 ... kParameterCount: -3 becomes 0 and 40 becomes 32.
int CountOf(const ParamWriteSweep::Options& options) {
  return options.count < 0 ? 0
                           : (options.count > kParameterCount ? kParameterCount : options.count);
}
}  // namespace

ParamWriteSweep::ParamWriteSweep(Link& link, std::int32_t driveId,
                                 const DriveSettingsTable& settings, ValueFn values)
    : ParamWriteSweep(link, driveId, settings, std::move(values), Options{}) {}

ParamWriteSweep::ParamWriteSweep(Link& link, std::int32_t driveId,
                                 const DriveSettingsTable& settings, ValueFn values,
                                 Options options)
    : StepMachine(link, driveId, 0),
      m_values(std::move(values)),
      m_options(options),
      m_count(CountOf(options)) {
  if (!m_values) {
    m_values = [&settings, driveId](int number) {
      return ReadParameterValue(settings, driveId, number);
    };
  }
  // Known flags are always taken from the live table, even when values come from the caller's
  // function.
  m_known = [&settings, driveId](int number) { return ParameterKnown(settings, driveId, number); };
}

ParamWriteSweep::ParamWriteSweep(Link& link, std::int32_t driveId, Options options,
                                 const DriveSettingsRecord& settings, ValueFn values)
    : StepMachine(link, driveId, 0), m_options(options), m_count(CountOf(options)) {
  // One shared copy serves both lambdas, so later changes to the caller's record do not reach the
  // sweep.
  auto record = std::make_shared<const DriveSettingsRecord>(settings);
  if (values) {
    m_values = std::move(values);
  } else {
    m_values = [record](int number) { return ReadParameterValue(*record, number); };
  }
  m_known = [record](int number) {
    return number >= 0 && number < kParameterCount && record->known[static_cast<std::size_t>(number)];
  };
}

void ParamWriteSweep::Record(int number, int result) {
  SetLastResult(result);
  if (result == 1) return;
  // Later failures only raise the count; the message stays that of the first.
  if (m_failures++ == 0) {
    m_firstFailedNumber = number;
    m_firstFailedResult = result;
    // Built now, while the link's ReplyStatus still holds the refusal code.
    m_firstFailureCode = SweepFailureCode(GetLink(), result);
    m_firstFailureText =
        SweepFailureText(GetLink(), result, DriveId(), result == kDriveRefused ? number : -1,
                         GetLanguage());
  }
}

void ParamWriteSweep::End() {
  if (m_failures != 0) return Finish(m_firstFailureText);
  Finish(m_options.saveToRom ? SavedText(GetLanguage()) : "");
}

void ParamWriteSweep::SkipUnknown() {
  while (m_next < m_count && !m_known(m_next)) ++m_next;
  // With count 0 and a save, the first tick goes straight to the save.
  if (m_next == m_count && m_options.saveToRom) m_saving = true;
}

void ParamWriteSweep::Step() {
  const auto id = static_cast<std::uint8_t>(DriveId());
  SkipUnknown();
  if (!m_saving && m_next >= m_count) return End();  // nothing (left) to write, no save
  if (m_saving) {
    LogSaveAllParameters(GetLink(), id);
    m_saveResult = Darvix_SaveAllParameters(GetLink(), id);
    // The save is recorded under number kParameterCount, one past the last parameter.
    Record(kParameterCount, m_saveResult);
    if (m_saveResult != 1 && (m_options.stopOnFailure || m_saveResult == kDriveRefused))
      return FailCoded(m_saveResult, m_firstFailureCode, m_firstFailureText);
    // A failed save that does not stop still ends through End, which then finishes with the first
    // failure text.
    return End();
  }
  const std::int32_t value = m_values(m_next);
  const auto number = static_cast<std::uint8_t>(m_next);
  LogSetParameter(GetLink(), id, number, value);
  const int result = Darvix_SetParameter(GetLink(), id, number, value);
  Record(m_next, result);
  // A refused value ends every sweep: saving the rest to ROM would store a half table. A
  // stopped sweep stays on the parameter that failed, so its progress counts only writes the
  // drive answered.
  if (result != 1 && (m_options.stopOnFailure || result == kDriveRefused))
    return FailCoded(result, m_firstFailureCode, m_firstFailureText);
  ++m_next;
  SkipUnknown();
  // With a save pending, the save is sent on the next tick rather than this one.
  if (m_next == m_count && !m_options.saveToRom) End();
}

}  // namespace velmora
