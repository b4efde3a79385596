#include "cli/StepRunner.h"

#include <cstdio>

#include "cli/CliContext.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "core/platform/Terminal.h"

namespace velmora::cli {

namespace {

bool Run(StepMachine& machine, const char* label, bool stoppable,
         const std::function<bool()>& more) {
  // One bus of several: the thread that waits for them all shows every bus's progress.
  BusCapture* bus = BusCapture::Current();
  if (bus != nullptr) bus->label.store(label);
  const bool shown = bus == nullptr && StderrIsTerminal();
  int last = -1;
  bool stopped = false;
  while (!machine.Finished() && (!more || more())) {
    if (stoppable && InterruptGuard::Interrupted()) {
      stopped = true;
      break;
    }
    machine.Tick();
    const int percent = machine.Progress();
    if (bus != nullptr) bus->percent.store(percent, std::memory_order_relaxed);
    if (shown && percent != last) {
      last = percent;
      Err("\r%s %3d%%", label, percent);
    }
  }
  if (shown && last >= 0) Err("\r\033[K");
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

int StepFailureExit(const StepMachine& machine) {
  Err("%s\n", machine.Message().c_str());
  return machine.LastResult() == -1 ? kExitCrc : kExitNoReply;
}

}  // namespace velmora::cli
