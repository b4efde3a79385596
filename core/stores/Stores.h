#pragma once

namespace velmora {

// Puts what core itself still keeps process-wide back to its start state: the port closed and
// the link stores and link counters cleared, the protocol's wait unit, no log sink, drive
// records and selections, DriveSettings with the static speed limits and the start I/O
// assignment of the current drive, and the status history of every drive. The windows' own
// stores live in gui/'s session, whose reset calls this one; the command line and the core
// tests call it directly, so no store is ever left over from an earlier run.
void ResetCoreStores();

}  // namespace velmora
