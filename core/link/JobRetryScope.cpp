#include "core/link/JobRetryScope.h"

namespace velmora {

bool IsIdempotentCommand(std::uint8_t command) {
  switch (command) {
    // Reads.
    case 16:   // GetParameter
    case 17:   // GetIOAssignMap
    case 18:   // GetSlaveInfo
    case 19:   // GetPosTableItem
    case 25:   // GetAllStatus
    case 26:   // GetIO
    case 28:   // GetPosTableMap
    case 83:   // link device GetFlashChecksum
    case 99:   // drive GetFlashChecksum
    // Writes that set a value: a second one sets the same value again.
    case 4:    // SaveAllParameters: the same working copy stored again
    case 27:   // SetIOOutput
    case 32:   // SetParameter
    case 33:   // SetIOAssignMap
    case 34:   // SetPosTableItem
    case 147:  // SetLinearMove: loads a move, starts nothing
    // Stops: a second stop cannot start anything, and a lost one must not leave a motor running.
    case 66:   // SlowStop
    case 67:   // QuickStop
    case 152:  // StopLinearMove
      return true;
    default:
      // Moves (48 to 51, 68, 151), ServoEnable (65), ServoAlarmReset (3), ClearPosition (64,
      // it would clear a position that moved meanwhile), boot-mode checks, erases and flash
      // blocks (81, 82, 84, 97, 98, 100), and anything else.
      return false;
  }
}

}  // namespace velmora
