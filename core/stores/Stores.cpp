#include "core/stores/Stores.h"

#include "core/drive/CommandLog.h"
#include "core/drive/DriveState.h"
#include "core/link/Link.h"
#include "core/motion/StatusHistory.h"
#include "core/params/DriveSettings.h"

namespace velmora {

void ResetCoreStores() {
  SetLogSink({});
  ResetLinkState();
  ResetLinkStats();
  SetWaitUnitMilliseconds(kProtocolWaitUnitMilliseconds);
  ResetDriveState();
  ResetDriveSettings();
  ApplyStartIoAssignment(CurDrive);
  ResetStatusHistory();
}

}  // namespace velmora
