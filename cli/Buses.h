#pragma once

// Several buses at once: `--port` given more than once runs scan, status, backup, restore,
// diff and firmware all on every port together, one link and one thread per bus. Each bus's
// text is kept apart and printed grouped per port when all have ended; the exit code is the
// worst of the buses.

#include <functional>
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include "core/fleet/BusFolders.h"

namespace velmora {
class Link;
}

namespace velmora::cli {

// The job of one bus: runs with that bus's open link and returns its exit code. Its Out/Err
// text is captured.
using BusJob = std::function<int(Link& link, const std::string& port)>;

// With one port, WithPort with `job`. With several: each port opened on a link and a thread of
// its own (a port that does not open fails that bus alone, exit 4), `job` run on each, progress
// per bus on a terminal, then per port in the order given: in text, every stdout line as
// "PORT<TAB>line" and every stderr line as "PORT: line"; with `json`, one document
// {"buses": [{"port", "exit", and the bus's own document's members}]}. Returns the worst
// (highest) exit code.
int WithPorts(CliContext& ctx, bool json, const BusJob& job);

}  // namespace velmora::cli
