#include "core/stores/Stores.h"

#include "core/drive/DriveState.h"
#include "core/motion/StatusHistory.h"
#include "core/params/DriveSettings.h"

namespace velmora {

void ResetCoreStores() {
  ResetDriveState();
  ResetDriveSettings();
  ApplyStartIoAssignment(CurDrive);
  ResetStatusHistory();
}

}  // namespace velmora
