#pragma once

namespace velmora {

// Puts every process-wide store back to its start state: the port closed and the link stores
// and link counters cleared, the protocol's wait unit, no log sink, drive records and
// selections, DriveSettings with the static speed limits and the start I/O assignment of the
// current drive, the I/O terminal rows with the manual outputs and picker selections, motor
// parameters, a PosTable without commands, the status history of every drive, and the boot
// drive number and write failure count of the firmware download. Start-up and every test
// fixture call this one function, so no
// store is ever left over from an earlier run.
void ResetAllStores();

}  // namespace velmora
