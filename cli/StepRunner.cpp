#include "cli/StepRunner.h"

#include <cstdio>
#include <thread>

#include "cli/CliContext.h"
#include "cli/Interrupt.h"
#include "core/platform/Terminal.h"

namespace velmora::cli {

namespace {

bool Run(StepMachine& machine, const char* label, std::chrono::milliseconds settlingTick,
         bool stoppable, const std::function<bool()>& more) {
  const bool shown = StderrIsTerminal();
  int last = -1;
  bool stopped = false;
  while (!machine.Finished() && (!more || more())) {
    if (stoppable && InterruptGuard::Interrupted()) {
      stopped = true;
      break;
    }
    if (machine.Settling()) std::this_thread::sleep_for(settlingTick);
    machine.Tick();
    const int percent = machine.Progress();
    if (shown && percent != last) {
      last = percent;
      std::fprintf(stderr, "\r%s %3d%%", label, percent);
    }
  }
  if (shown && last >= 0) std::fprintf(stderr, "\r\033[K");
  return !stopped;
}

}  // namespace

void RunToEnd(StepMachine& machine, const char* label, std::chrono::milliseconds settlingTick) {
  Run(machine, label, settlingTick, false, {});
}

bool RunToEndUnlessStopped(StepMachine& machine, const char* label,
                           const std::function<bool()>& more) {
  return Run(machine, label, std::chrono::milliseconds(1), true, more);
}

int StepFailureExit(const StepMachine& machine) {
  std::fprintf(stderr, "%s\n", machine.Message().c_str());
  return machine.LastResult() == -1 ? kExitCrc : kExitNoReply;
}

}  // namespace velmora::cli
