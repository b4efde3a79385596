#include "cli/StepRunner.h"

#include <cstdio>

#include "cli/CliContext.h"
#include "cli/Interrupt.h"
#include "core/platform/Terminal.h"

namespace velmora::cli {

namespace {

bool Run(StepMachine& machine, const char* label, bool stoppable,
         const std::function<bool()>& more) {
  const bool shown = StderrIsTerminal();
  int last = -1;
  bool stopped = false;
  while (!machine.Finished() && (!more || more())) {
    if (stoppable && InterruptGuard::Interrupted()) {
      stopped = true;
      break;
    }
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

void RunToEnd(StepMachine& machine, const char* label) {
  Run(machine, label, false, {});
}

bool RunToEndUnlessStopped(StepMachine& machine, const char* label,
                           const std::function<bool()>& more) {
  return Run(machine, label, true, more);
}

int StepFailureExit(const StepMachine& machine) {
  std::fprintf(stderr, "%s\n", machine.Message().c_str());
  return machine.LastResult() == -1 ? kExitCrc : kExitNoReply;
}

}  // namespace velmora::cli
