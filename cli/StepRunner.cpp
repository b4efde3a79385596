#include "cli/StepRunner.h"

#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliContext.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "core/platform/Terminal.h"

namespace velmora::cli {

namespace {

bool Run(StepMachine& machine, const char* label, bool stoppable,
         const std::function<bool()>& more) {
  // One bus of several: the thread that waits for them all shows every bus's progress.
  BusCapture* bus = BusCapture::Current();
  if (bus != nullptr) bus->label.store(label);
  std::unique_ptr<ProgressLine> line;
  if (bus == nullptr && StderrIsTerminal())
    line = std::make_unique<ProgressLine>(ProgressLine::Unit::Requests, false);
  // Each tick is one request (the settling ticks pass at once).
  std::uint64_t ticks = 0;
  // The run's language, set before the first tick builds a text.
  machine.SetLanguage(TextLanguage());
  bool stopped = false;
  while (!machine.Finished() && (!more || more())) {
    if (stoppable && InterruptGuard::Interrupted()) {
      stopped = true;
      break;
    }
    machine.Tick();
    ++ticks;
    const int percent = machine.Progress();
    if (bus != nullptr) bus->percent.store(percent, std::memory_order_relaxed);
    if (line) {
      const std::int32_t drive = machine.DriveId();
      line->Update(drive > 0 ? "drive " + std::to_string(drive) + " " + label : std::string(label),
                   percent, ticks);
    }
  }
  if (line) line->Clear();
  return !stopped;
}

}  // namespace

void RunToEnd(StepMachine& machine, const char* label) {
  Run(machine, label, false, {});
}

bool RunToEndUnlessStopped(StepMachine& machine, const char* label,
                           const std::function<bool()>& more) {
  return Run(machine, label, true, more);
}

std::string MachineText(const StepMachine& machine) {
  if (machine.ErrorCode() == 0) return machine.Message();
  return CodedErrorText(machine.ErrorCode(), machine.Message());
}

int StepFailureExit(const StepMachine& machine) {
  Err("%s\n", MachineText(machine).c_str());
  return machine.LastResult() == -1 ? kExitCrc : kExitNoReply;
}

}  // namespace velmora::cli
