#pragma once

namespace velmora {

// Puts what core itself still keeps process-wide back to its start state: the status history
// of every drive. The windows' own stores (drive records, selections and settings among them)
// live in gui/'s session, whose reset calls this one; the command line and the core tests call
// it directly, so no store is ever left over from an earlier run.
void ResetCoreStores();

}  // namespace velmora
