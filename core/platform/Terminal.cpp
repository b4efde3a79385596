/*
 * Answers StderrIsTerminal by asking isatty about the standard error descriptor.
 */
#include "core/platform/Terminal.h"

#include <unistd.h>

namespace velmora {

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace velmora
