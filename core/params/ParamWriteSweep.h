#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/drive/StepMachine.h"
#include "core/params/DriveSettings.h"
#include "core/params/ParameterTable.h"

namespace velmora {

inline constexpr const char* kSavedText = "저장되었습니다.";
inline constexpr const char* kSaveConfirmText = "저장하시겠습니까 ?";
// The two in a language (the constants above are their Korean).
const char* SavedText(Language language);
const char* SaveConfirmText(Language language);

// The SAVE (ROM) write: each Tick() sends one Darvix_SetParameter (with its
// log line) for parameters 0 ... 31 in order, then one tick sends Darvix_SaveAllParameters.
// Parameters the tool does not know (ParameterKnown: not read, typed, loaded or defaulted) are
// passed over without a request, several in one tick if need be, so that a read cut short
// never writes stale values or zeros into the drive.
// The drive is fixed when the sweep starts, so a sweep never writes half a table to another
// drive. Every failure is recorded; a refusal ends the sweep, whether a time-out or a CRC
// failure does is the caller's choice.
class ParamWriteSweep : public StepMachine {
 public:
  // Value of parameter n to send; the default is the one the settings hold. The dialog passes
  // its accessor (asked once per known number, in ascending order).
  using ValueFn = std::function<std::int32_t(int number)>;

  struct Options {
    bool saveToRom = true;       // end with Darvix_SaveAllParameters
    bool stopOnFailure = false;  // end at the first failed operation (no save after it)
    int count = kParameterCount;  // write parameters 0 ... count-1 (a short parameter file)
  };

  // Writes the numbers the drive's record of `settings` knows, as they are when each is sent
  // (`settings` must outlive the sweep); the values are the record's unless `values` gives them.
  explicit ParamWriteSweep(Link& link, std::int32_t driveId, const DriveSettingsTable& settings,
                           ValueFn values = {});
  ParamWriteSweep(Link& link, std::int32_t driveId, const DriveSettingsTable& settings,
                  ValueFn values, Options options);
  // Writes the numbers `settings` knows (a job's own record; a copy is kept); the values are
  // the record's unless `values` gives them.
  ParamWriteSweep(Link& link, std::int32_t driveId, Options options,
                  const DriveSettingsRecord& settings, ValueFn values = {});

  // Parameters written so far x 100 / count.
  int Progress() const override { return m_count > 0 ? m_next * 100 / m_count : 100; }
  int NextNumber() const { return m_next; }  // after a stop: the parameter that failed
  // True once every parameter is written and only the save is left.
  bool Saving() const { return m_saving; }

  // Failures seen: how many operations failed, the first one (parameter number, or 32 for the
  // save) and its result.
  int FailureCount() const { return m_failures; }
  bool AllSucceeded() const { return m_failures == 0; }
  int FirstFailedNumber() const { return m_firstFailedNumber; }
  int FirstFailedResult() const { return m_firstFailedResult; }
  int SaveResult() const { return m_saveResult; }  // 3 until the save was sent

  // Message() when finished: "저장되었습니다." after a save with no failures, "" after a clean
  // write without save, otherwise the failure text of the first failed operation.

 protected:
  void Step() override;

 private:
  void Record(int number, int result);
  void End();
  // Moves past unknown parameters; once none is left the save (if any) is next.
  void SkipUnknown();

  ValueFn m_values;
  std::function<bool(int number)> m_known;
  Options m_options;
  int m_count;
  bool m_saving = false;
  int m_next = 0;
  int m_failures = 0;
  int m_firstFailedNumber = -1;
  int m_firstFailedResult = 1;
  int m_saveResult = 3;  // not a result: 2 is a refusal
  std::string m_firstFailureText;
  int m_firstFailureCode = 0;
};

}  // namespace velmora
