#include "core/stores/Stores.h"

#include "core/motion/StatusHistory.h"
#include "core/params/DriveSettings.h"

namespace velmora {

void ResetCoreStores() {
  ResetDriveSettings();
  ApplyStartIoAssignment(0);
  ResetStatusHistory();
}

}  // namespace velmora
