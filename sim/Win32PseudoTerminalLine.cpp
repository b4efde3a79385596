#include "sim/SimLine.h"

namespace velmora::sim {

// Windows has no pseudo-terminals: the simulator serves one end of a serial port pair there.
std::unique_ptr<SimLine> OpenPseudoTerminalLine(std::string* error) {
  if (error)
    *error = "this system has no pseudo-terminals: name a serial port pair (SimOptions::linePort)";
  return nullptr;
}

}  // namespace velmora::sim
