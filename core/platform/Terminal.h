#pragma once

namespace velmora {

// Whether standard error goes to a terminal (a console on Windows), where progress is drawn
// in place instead of printed line by line.
bool StderrIsTerminal();

}  // namespace velmora
