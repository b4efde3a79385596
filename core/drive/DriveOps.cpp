/*
 * Turns each drive command into one Link::Transact call. A codec encoder builds the request
 * payload, and each command passes its own wait and error-keeping flag. Send returns only the
 * transaction's result. Read also copies the reply status and, when the result is 1, runs a
 * decoder over the payload; a reply the decoder yields no value from is reported as result 0.
 * Simple is Send with an empty payload and error-keeping on. Every operation is independent of the
 * others, and the Qubix operations address frame ID 0 instead of a drive ID.
 */
#include "core/drive/DriveOps.h"

#include "core/link/Link.h"

namespace velmora {
namespace {

// Named values for the errorKeeping argument of Link::Transact. The boot-loader operations,
// SaveAllParameters, GetIO and SetIOOutput pass kKeepsNot; all others pass kKeeps.
constexpr bool kKeeps = true;
constexpr bool kKeepsNot = false;

// Drops the reply's status and payload and keeps only its result. request.length, not the array
// size, sets how many payload bytes go out.
int Send(Link& link, std::uint8_t driveId, std::uint8_t command, const RequestPayload& request,
         int waitUnits, bool errorKeeping) {
  return link
      .Transact(driveId, command, request.bytes.data(), request.length, waitUnits, errorKeeping)
      .result;
}

// For commands that carry no request data; every caller below waits 500 units and keeps errors.
int Simple(Link& link, std::uint8_t driveId, std::uint8_t command, int waitUnits) {
  return Send(link, driveId, command, codec::EncodeNone(), waitUnits, kKeeps);
}

// One transaction and its decoder. A reply too short for what is read is no answer (0).
template <class T>
OpResult<T> Read(Link& link, std::uint8_t driveId, std::uint8_t command,
                 const RequestPayload& request, int waitUnits, bool errorKeeping,
                 Decoded<T> (*decode)(const std::uint8_t*, std::size_t)) {
  // Link::Transact does the whole exchange, so by the time it returns, the result already
  // distinguishes a good reply, a timeout, a twice-failed CRC and a refusal.
  const Reply reply = link.Transact(driveId, command, request.bytes.data(), request.length,
                                    waitUnits, errorKeeping);
  OpResult<T> out;
  out.result = reply.result;
  out.status = reply.status;
  // On a timeout, CRC failure or refusal the decoder is never called: value stays
  // default-constructed, while status still carries what the reply reported (the refusal code
  // after kDriveRefused).
  if (reply.result != 1) return out;
  // The decoder gets reply.length so it can judge whether the reply holds enough bytes for its
  // type.
  const Decoded<T> decoded = decode(reply.payload.data(), reply.length);
  // Any outcome other than Value demotes a good reply to 0, so callers treat a short reply like no
  // reply; status is left as read.
  if (decoded.outcome == Decoded<T>::Outcome::Value)
    out.value = decoded.value;
  else
    out.result = 0;
  return out;
}

}  // namespace

// Sends no frame; the result of Link::Open comes back unchanged.
int Darvix_Connect(Link& link, const std::string& portPath, int baud, PortOpenReport* report) {
  return link.Open(portPath, baud, report);
}

OpResult<SlaveInfo> Darvix_GetSlaveInfo(Link& link, std::uint8_t driveId) {
  // Identification waits 500 units; the unit is whatever Link::Transact takes.
  return Read(link, driveId, cmd::GetSlaveInfo, codec::EncodeNone(), 500, kKeeps,
              &codec::DecodeSlaveInfo);
}

OpResult<std::int32_t> Darvix_GetParameter(Link& link, std::uint8_t driveId, std::uint8_t number) {
  // Parameter reads and ServoEnable wait 300, the shortest wait in this file.
  return Read(link, driveId, cmd::GetParameter, codec::EncodeGetParameter(number), 300, kKeeps,
              &codec::DecodeParameter);
}

int Darvix_SetParameter(Link& link, std::uint8_t driveId, std::uint8_t number, std::int32_t value) {
  return Send(link, driveId, cmd::SetParameter, codec::EncodeSetParameter(number, value), 500,
              kKeeps);
}

int Darvix_SaveAllParameters(Link& link, std::uint8_t driveId) {
  // Saving to non-volatile storage waits 2000, four times a plain parameter write, and does not
  // keep errors.
  return Send(link, driveId, cmd::SaveAllParameters, codec::EncodeNone(), 2000, kKeepsNot);
}

OpResult<IoAssign> Darvix_GetIOAssignMap(Link& link, std::uint8_t driveId, std::uint8_t terminal) {
  return Read(link, driveId, cmd::GetIOAssignMap, codec::EncodeGetIOAssignMap(terminal), 500,
              kKeeps, &codec::DecodeIOAssignMap);
}

int Darvix_SetIOAssignMap(Link& link, std::uint8_t driveId, std::uint8_t terminal,
                          std::uint16_t function, std::uint8_t level) {
  return Send(link, driveId, cmd::SetIOAssignMap,
              codec::EncodeSetIOAssignMap(terminal, function, level), 500, kKeeps);
}

OpResult<IoState> Darvix_GetIO(Link& link, std::uint8_t driveId) {
  // I/O polling does not keep errors, unlike the other status reads.
  return Read(link, driveId, cmd::GetIO, codec::EncodeNone(), 500, kKeepsNot, &codec::DecodeIO);
}

int Darvix_SetIOOutput(Link& link, std::uint8_t driveId, std::uint8_t output, std::uint8_t state) {
  return Send(link, driveId, cmd::SetIOOutput, codec::EncodeSetIOOutput(output, state), 500,
              kKeepsNot);
}

int Darvix_ServoEnable(Link& link, std::uint8_t driveId, std::uint8_t on) {
  return Send(link, driveId, cmd::ServoEnable, codec::EncodeServoEnable(on), 300, kKeeps);
}

int Darvix_ServoAlarmReset(Link& link, std::uint8_t driveId) {
  return Simple(link, driveId, cmd::ServoAlarmReset, 500);
}
int Darvix_ClearPosition(Link& link, std::uint8_t driveId) {
  return Simple(link, driveId, cmd::ClearPosition, 500);
}
int Darvix_MoveOriginSingleAxis(Link& link, std::uint8_t driveId) {
  return Simple(link, driveId, cmd::MoveOriginSingleAxis, 500);
}
int Darvix_SlowStop(Link& link, std::uint8_t driveId) {
  return Simple(link, driveId, cmd::SlowStop, 500);
}
int Darvix_QuickStop(Link& link, std::uint8_t driveId) {
  return Simple(link, driveId, cmd::QuickStop, 500);
}
int Darvix_StartLinearMove(Link& link, std::uint8_t driveId) {
  return Simple(link, driveId, cmd::StartLinearMove, 500);
}
int Darvix_StopLinearMove(Link& link, std::uint8_t driveId) {
  return Simple(link, driveId, cmd::StopLinearMove, 500);
}

int Darvix_MoveSingleAxisAbsPos(Link& link, std::uint8_t driveId, std::int32_t position,
                                std::int32_t speed) {
  return Send(link, driveId, cmd::MoveSingleAxisAbsPos,
              codec::EncodeMoveSingleAxisAbsPos(position, speed), 500, kKeeps);
}

int Darvix_MoveSingleAxisIncPos(Link& link, std::uint8_t driveId, std::int32_t distance,
                                std::int32_t speed) {
  return Send(link, driveId, cmd::MoveSingleAxisIncPos,
              codec::EncodeMoveSingleAxisIncPos(distance, speed), 500, kKeeps);
}

int Darvix_MoveVelocity(Link& link, std::uint8_t driveId, std::uint8_t direction,
                        std::int32_t speed) {
  return Send(link, driveId, cmd::MoveVelocity, codec::EncodeMoveVelocity(direction, speed), 500,
              kKeeps);
}

OpResult<AllStatus> Darvix_GetAllStatus(Link& link, std::uint8_t driveId) {
  // The request comes from its own encoder, EncodeGetAllStatus, rather than EncodeNone, even
  // though the function takes no inputs.
  return Read(link, driveId, cmd::GetAllStatus, codec::EncodeGetAllStatus(), 500, kKeeps,
              &codec::DecodeAllStatus);
}

int Darvix_SetLinearMove(Link& link, std::uint8_t driveId, std::int32_t distance,
                         std::int32_t speed, std::int32_t reference, std::uint32_t accelTime,
                         std::uint32_t decelTime) {
  // The encoder takes all five values; the two times arrive as 32-bit values.
  return Send(link, driveId, cmd::SetLinearMove,
              codec::EncodeSetLinearMove(distance, speed, reference, accelTime, decelTime), 500,
              kKeeps);
}

OpResult<PosTableFlags> Darvix_GetPosTableMap(Link& link, std::uint8_t driveId) {
  // Both position-table reads wait 3000, since each reply carries a whole flag map or a whole
  // 64-byte item.
  return Read(link, driveId, cmd::GetPosTableMap, codec::EncodeNone(), 3000, kKeeps,
              &codec::DecodePosTableMap);
}

OpResult<PosTableItemBytes> Darvix_GetPosTableItem(Link& link, std::uint8_t driveId,
                                                   std::uint16_t item) {
  return Read(link, driveId, cmd::GetPosTableItem, codec::EncodeGetPosTableItem(item), 3000,
              kKeeps, &codec::DecodePosTableItem);
}

int Darvix_SetPosTableItem(Link& link, std::uint8_t driveId, std::uint16_t item,
                           const PosTableItemBytes& itemBytes) {
  // Writing a table item waits 2000, longer than running one.
  return Send(link, driveId, cmd::SetPosTableItem, codec::EncodeSetPosTableItem(item, itemBytes),
              2000, kKeeps);
}

int Darvix_RunPosTableItem(Link& link, std::uint8_t driveId, std::uint16_t item,
                           std::uint8_t mode) {
  return Send(link, driveId, cmd::RunPosTableItem, codec::EncodeRunPosTableItem(item, mode), 500,
              kKeeps);
}

OpResult<BootVersion> Darvix_BootModeCheck(Link& link, std::uint8_t driveId) {
  return Read(link, driveId, cmd::BootModeCheck, codec::EncodeNone(), 3000, kKeepsNot,
              &codec::DecodeBootVersion);
}

// Flash erase waits 2000; the Qubix erase below waits 6000, the longest wait here.
int Darvix_EraseFlash(Link& link, std::uint8_t driveId) {
  return Send(link, driveId, cmd::EraseFlash, codec::EncodeNone(), 2000, kKeepsNot);
}

int Darvix_WriteFlashBlock(Link& link, std::uint8_t driveId, const std::uint32_t* words,
                           int count) {
  RequestPayload request;
  // The encoder rejects a bad word count or a null buffer before anything is sent; the caller then
  // sees 0, the same value a timeout gives.
  if (!codec::EncodeWriteFlashBlock(words, count, request)) return 0;
  return Send(link, driveId, cmd::WriteFlashBlock, request, 1000, kKeepsNot);
}

OpResult<std::uint32_t> Darvix_GetFlashChecksum(Link& link, std::uint8_t driveId,
                                                std::uint32_t wordCount,
                                                std::uint32_t imageChecksum) {
  // Sends both the word count and the checksum computed over the image, and decodes the checksum
  // the drive reports in reply.
  return Read(link, driveId, cmd::GetFlashChecksum,
              codec::EncodeGetFlashChecksum(wordCount, imageChecksum), 1000, kKeepsNot,
              &codec::DecodeChecksum);
}

OpResult<BootVersion> Qubix_BootModeCheck(Link& link) {
  // Frame ID 0, with a 1000 wait, against 3000 for the drive's own boot check.
  return Read(link, 0, cmd::QubixBootModeCheck, codec::EncodeNone(), 1000, kKeepsNot,
              &codec::DecodeBootVersion);
}

int Qubix_EraseFlash(Link& link) {
  return Send(link, 0, cmd::QubixEraseFlash, codec::EncodeNone(), 6000, kKeepsNot);
}

int Qubix_WriteFlashBlock(Link& link, std::uint32_t address, const std::uint32_t* words,
                          int count) {
  RequestPayload request;
  // The Qubix block carries its target address in the payload, unlike the drive's block write; the
  // encoder rejects bad input the same way.
  if (!codec::EncodeQubixWriteFlashBlock(address, words, count, request)) return 0;
  return Send(link, 0, cmd::QubixWriteFlashBlock, request, 1000, kKeepsNot);
}

OpResult<std::uint32_t> Qubix_GetFlashChecksum(Link& link, std::uint32_t wordCount) {
  return Read(link, 0, cmd::QubixGetFlashChecksum, codec::EncodeQubixGetFlashChecksum(wordCount),
              1000, kKeepsNot, &codec::DecodeChecksum);
}

}  // namespace velmora
