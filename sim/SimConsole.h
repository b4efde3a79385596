#pragma once

#include <string>

namespace velmora::sim {

class SimBus;

// One console line: "alarm ID CODE", "input ID N 0|1", "unplug ID", "plug ID", "link off|on",
// "faults drop P corrupt P noise P" (any of the three pairs), "state", "counts". Returns the
// answer: "ok", the summary for "state", the request counts for "counts", or a line starting
// with "error: ".
std::string RunConsoleCommand(SimBus& bus, const std::string& line);

}  // namespace velmora::sim
