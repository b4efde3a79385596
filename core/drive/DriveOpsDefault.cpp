// The former operation forms, on the default link, until every caller holds its own link.
#include <algorithm>

#include "core/drive/DriveOps.h"
#include "core/link/Link.h"

namespace velmora {
namespace {

// A reply counts as having arrived when the drive answered well (1) or refused; 0 and -1 mean
// nothing usable came back.
bool Replied(int result) { return result == 1 || result == kDriveRefused; }

int Done(int result) {
  // Reports after every single transaction whether a reply came, then passes the result through
  // unchanged to the caller.
  SyncDefaultLinkStores(Replied(result));
  return result;
}

template <class T>
bool Got(const OpResult<T>& r) {
  // Syncs exactly as Done does, but answers true only for 1, so the wrappers write their
  // out-parameters only when a decoded value exists. After 0, -1 or a refusal, the caller's
  // variables keep what they held.
  SyncDefaultLinkStores(Replied(r.result));
  return r.result == 1;
}

}  // namespace

// Goes through OpenCommPort rather than through the Link overload, and returns its result.
int Darvix_Connect(const std::string& portPath, int baud, PortOpenReport* report) {
  return OpenCommPort(portPath, baud, report);
}

int Darvix_GetSlaveInfo(std::uint8_t driveId, std::int32_t& drvInfo, std::int32_t& mainVer,
                        std::int32_t& subVer1, std::int32_t& subVer2, std::int32_t& motor) {
  const auto r = Darvix_GetSlaveInfo(DefaultLink(), driveId);
  // Writes all five out-parameters together, or none of them.
  if (Got(r)) {
    drvInfo = r.value.drvInfo;
    mainVer = r.value.mainVer;
    subVer1 = r.value.subVer1;
    subVer2 = r.value.subVer2;
    motor = r.value.motor;
  }
  return r.result;
}

int Darvix_GetParameter(std::uint8_t driveId, std::uint8_t number, std::int32_t& data) {
  const auto r = Darvix_GetParameter(DefaultLink(), driveId, number);
  // data is left untouched unless the read succeeded.
  if (Got(r)) data = r.value;
  return r.result;
}

int Darvix_SetParameter(std::uint8_t driveId, std::uint8_t number, std::int32_t value) {
  return Done(Darvix_SetParameter(DefaultLink(), driveId, number, value));
}

int Darvix_SaveAllParameters(std::uint8_t driveId) {
  return Done(Darvix_SaveAllParameters(DefaultLink(), driveId));
}

int Darvix_GetIOAssignMap(std::uint8_t driveId, std::uint8_t terminal, std::int32_t& ioLogic,
                          std::uint8_t& bLevel) {
  const auto r = Darvix_GetIOAssignMap(DefaultLink(), driveId, terminal);
  if (Got(r)) {
    ioLogic = r.value.ioLogic;
    bLevel = r.value.level;
  }
  return r.result;
}

int Darvix_SetIOAssignMap(std::uint8_t driveId, std::uint8_t terminal, std::uint16_t function,
                          std::uint8_t level) {
  return Done(Darvix_SetIOAssignMap(DefaultLink(), driveId, terminal, function, level));
}

int Darvix_GetIO(std::uint8_t driveId, std::uint32_t& inputs, std::uint32_t& outputs,
                 std::int32_t& status) {
  const auto r = Darvix_GetIO(DefaultLink(), driveId);
  if (Got(r)) {
    inputs = r.value.inputs;
    outputs = r.value.outputs;
    status = r.value.status;
  }
  return r.result;
}

int Darvix_SetIOOutput(std::uint8_t driveId, std::uint8_t output, std::uint8_t state) {
  return Done(Darvix_SetIOOutput(DefaultLink(), driveId, output, state));
}

int Darvix_ServoEnable(std::uint8_t driveId, std::uint8_t on) {
  return Done(Darvix_ServoEnable(DefaultLink(), driveId, on));
}
int Darvix_ServoAlarmReset(std::uint8_t driveId) {
  return Done(Darvix_ServoAlarmReset(DefaultLink(), driveId));
}
int Darvix_ClearPosition(std::uint8_t driveId) {
  return Done(Darvix_ClearPosition(DefaultLink(), driveId));
}
int Darvix_MoveOriginSingleAxis(std::uint8_t driveId) {
  return Done(Darvix_MoveOriginSingleAxis(DefaultLink(), driveId));
}
int Darvix_SlowStop(std::uint8_t driveId) { return Done(Darvix_SlowStop(DefaultLink(), driveId)); }
int Darvix_QuickStop(std::uint8_t driveId) {
  return Done(Darvix_QuickStop(DefaultLink(), driveId));
}
int Darvix_StartLinearMove(std::uint8_t driveId) {
  return Done(Darvix_StartLinearMove(DefaultLink(), driveId));
}
int Darvix_StopLinearMove(std::uint8_t driveId) {
  return Done(Darvix_StopLinearMove(DefaultLink(), driveId));
}

int Darvix_MoveSingleAxisAbsPos(std::uint8_t driveId, std::int32_t position, std::int32_t speed) {
  return Done(Darvix_MoveSingleAxisAbsPos(DefaultLink(), driveId, position, speed));
}
int Darvix_MoveSingleAxisIncPos(std::uint8_t driveId, std::int32_t distance, std::int32_t speed) {
  return Done(Darvix_MoveSingleAxisIncPos(DefaultLink(), driveId, distance, speed));
}
int Darvix_MoveVelocity(std::uint8_t driveId, std::uint8_t direction, std::int32_t speed) {
  return Done(Darvix_MoveVelocity(DefaultLink(), driveId, direction, speed));
}

int Darvix_GetAllStatus(std::uint8_t driveId, std::int32_t& first, std::int32_t& second,
                        std::uint32_t& axisStatus, std::int32_t& commandPos,
                        std::int32_t& actualPos, std::int32_t& posError, std::int32_t& actualVel,
                        std::uint32_t& tableItem, std::int32_t& alarm) {
  const auto r = Darvix_GetAllStatus(DefaultLink(), driveId);
  // All nine fields are copied at once from one decoded reply, so they describe the same moment.
  if (Got(r)) {
    first = r.value.first;
    second = r.value.second;
    axisStatus = r.value.axisStatus;
    commandPos = r.value.commandPos;
    actualPos = r.value.actualPos;
    posError = r.value.posError;
    actualVel = r.value.actualVel;
    tableItem = r.value.tableItem;
    alarm = r.value.alarm;
  }
  return r.result;
}

int Darvix_SetLinearMove(std::uint8_t driveId, std::int32_t distance, std::int32_t speed,
                         std::int32_t reference, std::uint32_t accelTime,
                         std::uint32_t decelTime) {
  return Done(Darvix_SetLinearMove(DefaultLink(), driveId, distance, speed, reference, accelTime,
                                   decelTime));
}

int Darvix_GetPosTableMap(std::uint8_t driveId, std::uint8_t (&flags)[kPosTableItems]) {
  const auto r = Darvix_GetPosTableMap(DefaultLink(), driveId);
  // Copies the whole decoded map into the caller's kPosTableItems-byte array.
  if (Got(r)) std::copy(r.value.begin(), r.value.end(), flags);
  return r.result;
}

int Darvix_GetPosTableItem(std::uint8_t driveId, std::uint16_t item, std::uint8_t* itemBytes) {
  // A null buffer returns 0 before any transaction, and SyncDefaultLinkStores is not called.
  if (itemBytes == nullptr) return 0;
  const auto r = Darvix_GetPosTableItem(DefaultLink(), driveId, item);
  // Writes the full decoded item, its whole size, into itemBytes; the caller's buffer must hold
  // that many bytes.
  if (Got(r)) std::copy(r.value.begin(), r.value.end(), itemBytes);
  return r.result;
}

int Darvix_SetPosTableItem(std::uint8_t driveId, std::uint16_t item,
                           const std::uint8_t* itemBytes) {
  // A null buffer returns 0 without a transaction or a sync.
  if (itemBytes == nullptr) return 0;
  PosTableItemBytes bytes;
  // Reads exactly kPosTableItemSize bytes from the caller's buffer into a fixed array, so the
  // operation never sees a short item.
  std::copy(itemBytes, itemBytes + kPosTableItemSize, bytes.begin());
  return Done(Darvix_SetPosTableItem(DefaultLink(), driveId, item, bytes));
}

int Darvix_RunPosTableItem(std::uint8_t driveId, std::uint16_t item, std::uint8_t mode) {
  return Done(Darvix_RunPosTableItem(DefaultLink(), driveId, item, mode));
}

int Darvix_BootModeCheck(std::uint8_t driveId, std::int32_t& major, std::int32_t& minor) {
  const auto r = Darvix_BootModeCheck(DefaultLink(), driveId);
  if (Got(r)) {
    major = r.value.major;
    minor = r.value.minor;
  }
  return r.result;
}

int Darvix_EraseFlash(std::uint8_t driveId) {
  return Done(Darvix_EraseFlash(DefaultLink(), driveId));
}

int Darvix_WriteFlashBlock(std::uint8_t driveId, const std::uint32_t* words, int count) {
  // A count rejected inside the operation still reaches Done as 0, so the stores are synced as if
  // no reply came.
  return Done(Darvix_WriteFlashBlock(DefaultLink(), driveId, words, count));
}

int Darvix_GetFlashChecksum(std::uint8_t driveId, std::uint32_t wordCount,
                            std::uint32_t imageChecksum, std::uint32_t& driveChecksum) {
  const auto r = Darvix_GetFlashChecksum(DefaultLink(), driveId, wordCount, imageChecksum);
  if (Got(r)) driveChecksum = r.value;
  return r.result;
}

int Qubix_BootModeCheck(std::int32_t& major, std::int32_t& minor) {
  const auto r = Qubix_BootModeCheck(DefaultLink());
  if (Got(r)) {
    major = r.value.major;
    minor = r.value.minor;
  }
  return r.result;
}

// The Qubix wrappers send frame ID 0 on the default link and sync the same way.
int Qubix_EraseFlash() { return Done(Qubix_EraseFlash(DefaultLink())); }

int Qubix_WriteFlashBlock(std::uint32_t address, const std::uint32_t* words, int count) {
  return Done(Qubix_WriteFlashBlock(DefaultLink(), address, words, count));
}

int Qubix_GetFlashChecksum(std::uint32_t wordCount, std::uint32_t& deviceChecksum) {
  const auto r = Qubix_GetFlashChecksum(DefaultLink(), wordCount);
  if (Got(r)) deviceChecksum = r.value;
  return r.result;
}

}  // namespace velmora
