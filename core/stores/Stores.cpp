#include "core/stores/Stores.h"

#include "core/drive/CommandLog.h"
#include "core/drive/DriveState.h"
#include "core/io/IoTables.h"
#include "core/firmware/FirmwareState.h"
#include "core/link/Link.h"
#include "core/link/LinkStats.h"
#include "core/motion/LinearMove.h"
#include "core/motion/StatusHistory.h"
#include "core/params/DriveSettings.h"
#include "core/params/MotorParameters.h"
#include "core/table/PosTable.h"

namespace velmora {

void ResetAllStores() {
  SetLogSink({});
  ResetLinkState();
  ResetLinkStats();
  SetWaitUnitMilliseconds(kProtocolWaitUnitMilliseconds);
  ResetDriveState();
  ResetDriveSettings();
  ApplyStartIoAssignment(CurDrive);
  ResetIoTables();
  ResetMotorValues();
  ResetPosTable();
  LinearPollToggle = 0;
  ResetStatusHistory();
  ResetFirmwareState();
}

}  // namespace velmora
