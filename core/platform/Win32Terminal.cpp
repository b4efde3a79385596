/*
 * Reports whether standard error is a character device such as a console, and not a file or pipe.
 */
#include "core/platform/Terminal.h"

#include <io.h>

#include <cstdio>

namespace velmora {

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace velmora
