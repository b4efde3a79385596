/*
 * Gives tests out-parameter forms of the typed drive and controller reads and writes, so that one
 * line can both check the result and receive the value. Each overload calls the typed operation of
 * the same name with its own arguments. It returns that result unchanged. It copies the returned
 * fields into the caller's references only when the result is 1, so after any other result the
 * caller's variables keep what they held before the call. The two forms that take a raw byte
 * pointer return 0 without sending a request when that pointer is null.
 */
#pragma once

// Reads with the value in an out-parameter, filled only when the operation returns 1, so that a
// test can check the result and the value of one request in one line. Thin over the typed
// operations of core/drive/DriveOps.h; nothing but tests uses them.

#include <algorithm>
#include <cstdint>

#include "core/drive/DriveOps.h"

namespace velmora {

// The inner call passes fewer arguments than this overload takes, so it resolves to the typed
// operation and not back to this wrapper.
inline int Darvix_GetSlaveInfo(Link& link, std::uint8_t driveId, std::int32_t& drvInfo,
                               std::int32_t& mainVer, std::int32_t& subVer1,
                               std::int32_t& subVer2, std::int32_t& motor) {
  const auto r = Darvix_GetSlaveInfo(link, driveId);
  // On any result other than 1, none of the five fields is written, not even those a partial reply
  // might carry.
  if (r.result == 1) {
    drvInfo = r.value.drvInfo;
    mainVer = r.value.mainVer;
    subVer1 = r.value.subVer1;
    subVer2 = r.value.subVer2;
    motor = r.value.motor;
  }
  return r.result;
}

inline int Darvix_GetParameter(Link& link, std::uint8_t driveId, std::uint8_t number,
                               std::int32_t& data) {
  const auto r = Darvix_GetParameter(link, driveId, number);
  // The value is copied only on success; on any other result `data` keeps whatever the test stored
  // in it beforehand.
  if (r.result == 1) data = r.value;
  return r.result;
}

// The `level` reference is a byte, while the function code arrives as a 32-bit value.
inline int Darvix_GetIOAssignMap(Link& link, std::uint8_t driveId, std::uint8_t terminal,
                                 std::int32_t& ioLogic, std::uint8_t& level) {
  const auto r = Darvix_GetIOAssignMap(link, driveId, terminal);
  if (r.result == 1) {
    ioLogic = r.value.ioLogic;
    level = r.value.level;
  }
  return r.result;
}

inline int Darvix_GetIO(Link& link, std::uint8_t driveId, std::uint32_t& inputs,
                        std::uint32_t& outputs, std::int32_t& status) {
  const auto r = Darvix_GetIO(link, driveId);
  if (r.result == 1) {
    inputs = r.value.inputs;
    outputs = r.value.outputs;
    status = r.value.status;
  }
  return r.result;
}

inline int Darvix_GetAllStatus(Link& link, std::uint8_t driveId, std::int32_t& first,
                               std::int32_t& second, std::uint32_t& axisStatus,
                               std::int32_t& commandPos, std::int32_t& actualPos,
                               std::int32_t& posError, std::int32_t& actualVel,
                               std::uint32_t& tableItem, std::int32_t& alarm) {
  const auto r = Darvix_GetAllStatus(link, driveId);
  if (r.result == 1) {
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

inline int Darvix_GetPosTableMap(Link& link, std::uint8_t driveId,
                                 std::uint8_t (&flags)[kPosTableItems]) {
  const auto r = Darvix_GetPosTableMap(link, driveId);
  // Every entry of the returned map is copied, so `flags` must have room for kPosTableItems bytes;
  // on failure the array is left as it was.
  if (r.result == 1) std::copy(r.value.begin(), r.value.end(), flags);
  return r.result;
}

inline int Darvix_GetPosTableItem(Link& link, std::uint8_t driveId, std::uint16_t item,
                                  std::uint8_t* itemBytes) {
  // A null buffer returns 0 before any request is sent, so the link sees no traffic for that call.
  if (itemBytes == nullptr) return 0;
  const auto r = Darvix_GetPosTableItem(link, driveId, item);
  // The caller's buffer must hold every byte of the returned item, since the whole value is copied
  // into it.
  if (r.result == 1) std::copy(r.value.begin(), r.value.end(), itemBytes);
  return r.result;
}

inline int Darvix_SetPosTableItem(Link& link, std::uint8_t driveId, std::uint16_t item,
                                  const std::uint8_t* itemBytes) {
  if (itemBytes == nullptr) return 0;
  PosTableItemBytes bytes;
  // Exactly kPosTableItemSize bytes are read from the caller's pointer into the fixed-size item
  // before the write is sent.
  std::copy(itemBytes, itemBytes + kPosTableItemSize, bytes.begin());
  // A write has no value to hand back, so its result is returned directly.
  return Darvix_SetPosTableItem(link, driveId, item, bytes);
}

inline int Darvix_BootModeCheck(Link& link, std::uint8_t driveId, std::int32_t& major,
                                std::int32_t& minor) {
  const auto r = Darvix_BootModeCheck(link, driveId);
  if (r.result == 1) {
    major = r.value.major;
    minor = r.value.minor;
  }
  return r.result;
}

inline int Darvix_GetFlashChecksum(Link& link, std::uint8_t driveId, std::uint32_t wordCount,
                                   std::uint32_t imageChecksum, std::uint32_t& driveChecksum) {
  // The image checksum goes out with the request, and only the drive's own checksum comes back
  // through the reference.
  const auto r = Darvix_GetFlashChecksum(link, driveId, wordCount, imageChecksum);
  if (r.result == 1) driveChecksum = r.value;
  return r.result;
}

// The controller-side operations take no drive ID: they address the link device itself.
inline int Qubix_BootModeCheck(Link& link, std::int32_t& major, std::int32_t& minor) {
  const auto r = Qubix_BootModeCheck(link);
  if (r.result == 1) {
    major = r.value.major;
    minor = r.value.minor;
  }
  return r.result;
}

inline int Qubix_GetFlashChecksum(Link& link, std::uint32_t wordCount,
                                  std::uint32_t& deviceChecksum) {
  const auto r = Qubix_GetFlashChecksum(link, wordCount);
  if (r.result == 1) deviceChecksum = r.value;
  return r.result;
}

}  // namespace velmora
