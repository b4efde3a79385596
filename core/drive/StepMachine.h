#pragma once

#include <cstdint>
#include <string>

#include "core/i18n/Language.h"

namespace velmora {

class Link;

// The shape of every long drive job (parameter sweeps, bus scan, I/O sweeps, table transfer,
// firmware downloads): one transaction per Tick(), so a dialog's timer, a CLI loop and a test
// drive the same code. The drive is fixed at construction, never read from a selection
// inside the machine. A machine may first spend some ticks only settling (the windows' start-up
// pause). It ends Done, Failed (with a message for the user) or Cancelled, and a finished
// machine ignores further ticks. The link it talks over is fixed at construction too: its
// owner (a window's session, the CLI's context, a fleet job's caller) keeps it open meanwhile.
class StepMachine {
 public:
  enum class State { Settling, Running, Done, Failed, Cancelled };

  virtual ~StepMachine() = default;
  StepMachine(const StepMachine&) = delete;
  StepMachine& operator=(const StepMachine&) = delete;

  // One timer tick: a settling tick, or one transaction through Step(). Returns the state after.
  State Tick();
  // Close box, Escape or Ctrl-C: ends the machine early; what it did so far stays.
  void Cancel();

  State GetState() const { return m_state; }
  bool Settling() const { return m_state == State::Settling; }
  bool Finished() const {
    return m_state == State::Done || m_state == State::Failed || m_state == State::Cancelled;
  }
  std::int32_t DriveId() const { return m_driveId; }
  Link& GetLink() const { return m_link; }
  // Result of the last drive operation (1, 0, -1 ...); 1 before the first.
  int LastResult() const { return m_lastResult; }
  // The text the machine ended with: the failure text after Failed, otherwise the machine's
  // closing text (may be empty).
  const std::string& Message() const { return m_message; }
  // The drive or link error code (128 ... 164) whose text the failure reports, so that a front
  // end can show it beside the text; 0 when the failure has none (a CRC failure, a job's own
  // text) and while the machine has not failed.
  int ErrorCode() const { return m_errorCode; }
  // 0 ... 100, for a progress bar.
  virtual int Progress() const = 0;
  // The language of Message() and of the failure texts; Korean unless set before the first
  // Tick(). A front end sets it with the drive and the inputs, never halfway through a job.
  void SetLanguage(Language language) { m_language = language; }
  Language GetLanguage() const { return m_language; }

 protected:
  StepMachine(Link& link, std::int32_t driveId, int settlingTicks);

  // Does one transaction. Ends the machine with Finish() or Fail(); otherwise it keeps running.
  virtual void Step() = 0;

  void SetLastResult(int result) { m_lastResult = result; }
  void Finish(std::string message = {});
  // Ends with the failure text of `result` for this machine's drive ("CRC에러", the
  // communication-error text ...).
  void Fail(int result);
  void Fail(int result, std::string message);
  // The same, for a text that reports drive or link error `code`.
  void FailCoded(int result, int code, std::string message);
  // The same, naming parameter `number` when the drive refused it.
  void FailAt(int result, int number);

 private:
  Link& m_link;
  std::int32_t m_driveId;
  int m_settlingTicks;
  int m_ticks = 0;
  State m_state;
  int m_lastResult = 1;
  Language m_language = Language::Korean;
  int m_errorCode = 0;
  std::string m_message;
};

}  // namespace velmora
