#pragma once

#include <functional>
#include <string>

#include "core/drive/StepMachine.h"

namespace velmora::cli {

// Runs a core step machine to its end, tick after tick: each tick is one transaction, sent as
// soon as the last one ended. The settling ticks that stand for a window's start-up pause pass
// without a wait: a command has no window to settle, and the port is open before the machine
// starts. While it runs, "LABEL  NN%" is shown on stderr when stderr is a terminal.
void RunToEnd(StepMachine& machine, const char* label);

// As RunToEnd, but a stop request (see InterruptGuard) ends the run between two ticks: the
// transaction under way always completes, none is cut. With `more`, the run also ends (not
// stopped) as soon as `more()` is false. True unless a stop request ended it.
bool RunToEndUnlessStopped(StepMachine& machine, const char* label,
                           const std::function<bool()>& more = {});

// The machine's closing text as the CLI prints it: with "error N: " first when the text reports a
// drive or link error (CodedErrorText).
std::string MachineText(const StepMachine& machine);

// Exit code of a machine that ended Failed, with its MachineText on stderr: 3 after a CRC
// failure, 1 otherwise.
int StepFailureExit(const StepMachine& machine);

}  // namespace velmora::cli
