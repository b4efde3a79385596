#include "core/drive/DriveOps.h"

#include <cstring>

#include "core/link/Link.h"

namespace velmora {
namespace {

// Little-endian staging into RequestBuffer and reading from ReplyData.
void Put16(std::size_t at, std::uint32_t v) {
  RequestBuffer[at] = static_cast<std::uint8_t>(v & 0xFF);
  RequestBuffer[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
void Put32(std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) RequestBuffer[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(std::size_t at) {
  return static_cast<std::uint32_t>(ReplyData[at]) |
         static_cast<std::uint32_t>(ReplyData[at + 1]) << 8 |
         static_cast<std::uint32_t>(ReplyData[at + 2]) << 16 |
         static_cast<std::uint32_t>(ReplyData[at + 3]) << 24;
}
std::uint32_t Get16(std::size_t at) {
  return static_cast<std::uint32_t>(ReplyData[at]) |
         static_cast<std::uint32_t>(ReplyData[at + 1]) << 8;
}
std::int32_t GetS32(std::size_t at) { return static_cast<std::int32_t>(Get32(at)); }

// A reply too short for what the operation reads is no answer: its missing bytes would read
// as zeros. `length` counts reply payload bytes, byte 0 included.
int Needs(int result, std::size_t length) { return result == 1 && ReplyLength < length ? 0 : result; }

constexpr bool kKeeps = true;
constexpr bool kKeepsNot = false;

int Simple(std::uint8_t driveId, std::uint8_t command, int waitUnits) {
  return Transact(driveId, command, 0, waitUnits, kKeeps);
}

}  // namespace

int Darvix_Connect(const std::string& portPath, int baud, PortOpenReport* report) {
  return OpenCommPort(portPath, baud, report);
}

int Darvix_GetSlaveInfo(std::uint8_t driveId, std::int32_t& drvInfo, std::int32_t& mainVer,
                        std::int32_t& subVer1, std::int32_t& subVer2, std::int32_t& motor) {
  const int r = Needs(Transact(driveId, cmd::GetSlaveInfo, 0, 500, kKeeps), 6);
  if (r == 1) {
    drvInfo = ReplyData[1];
    mainVer = ReplyData[2];
    subVer1 = ReplyData[3];
    subVer2 = ReplyData[4];
    motor = ReplyData[5];
  }
  return r;
}

int Darvix_GetParameter(std::uint8_t driveId, std::uint8_t number, std::int32_t& data) {
  RequestBuffer[0] = number;
  const int r = Needs(Transact(driveId, cmd::GetParameter, 1, 300, kKeeps), 5);
  if (r == 1) data = GetS32(1);
  return r;
}

int Darvix_SetParameter(std::uint8_t driveId, std::uint8_t number, std::int32_t value) {
  RequestBuffer[0] = number;
  Put32(1, static_cast<std::uint32_t>(value));
  return Transact(driveId, cmd::SetParameter, 5, 500, kKeeps);
}

int Darvix_SaveAllParameters(std::uint8_t driveId) {
  return Transact(driveId, cmd::SaveAllParameters, 0, 2000, kKeepsNot);
}

int Darvix_GetIOAssignMap(std::uint8_t driveId, std::uint8_t terminal, std::int32_t& ioLogic,
                          std::uint8_t& bLevel) {
  RequestBuffer[0] = terminal;
  const int r = Needs(Transact(driveId, cmd::GetIOAssignMap, 1, 500, kKeeps), 4);
  if (r == 1) {
    ioLogic = static_cast<std::int32_t>(Get16(1));
    bLevel = ReplyData[3];
  }
  return r;
}

int Darvix_SetIOAssignMap(std::uint8_t driveId, std::uint8_t terminal, std::uint16_t function,
                          std::uint8_t level) {
  RequestBuffer[0] = terminal;
  Put16(1, function);
  RequestBuffer[3] = level;
  return Transact(driveId, cmd::SetIOAssignMap, 4, 500, kKeeps);
}

int Darvix_GetIO(std::uint8_t driveId, std::uint32_t& inputs, std::uint32_t& outputs,
                 std::int32_t& status) {
  const int r = Needs(Transact(driveId, cmd::GetIO, 0, 500, kKeepsNot), 10);
  if (r == 1) {
    inputs = Get32(1);
    outputs = Get32(5);
    status = ReplyData[9];
  }
  return r;
}

int Darvix_SetIOOutput(std::uint8_t driveId, std::uint8_t output, std::uint8_t state) {
  RequestBuffer[0] = output;
  RequestBuffer[1] = state;
  return Transact(driveId, cmd::SetIOOutput, 2, 500, kKeepsNot);
}

int Darvix_ServoEnable(std::uint8_t driveId, std::uint8_t on) {
  RequestBuffer[0] = on;
  return Transact(driveId, cmd::ServoEnable, 1, 300, kKeeps);
}

int Darvix_ServoAlarmReset(std::uint8_t driveId) { return Simple(driveId, cmd::ServoAlarmReset, 500); }
int Darvix_ClearPosition(std::uint8_t driveId) { return Simple(driveId, cmd::ClearPosition, 500); }
int Darvix_MoveOriginSingleAxis(std::uint8_t driveId) {
  return Simple(driveId, cmd::MoveOriginSingleAxis, 500);
}
int Darvix_SlowStop(std::uint8_t driveId) { return Simple(driveId, cmd::SlowStop, 500); }
int Darvix_QuickStop(std::uint8_t driveId) { return Simple(driveId, cmd::QuickStop, 500); }
int Darvix_StartLinearMove(std::uint8_t driveId) {
  return Simple(driveId, cmd::StartLinearMove, 500);
}
int Darvix_StopLinearMove(std::uint8_t driveId) { return Simple(driveId, cmd::StopLinearMove, 500); }

int Darvix_MoveSingleAxisAbsPos(std::uint8_t driveId, std::int32_t position, std::int32_t speed) {
  Put32(0, static_cast<std::uint32_t>(position));
  Put32(4, static_cast<std::uint32_t>(speed));
  RequestBuffer[8] = 1;
  return Transact(driveId, cmd::MoveSingleAxisAbsPos, 9, 500, kKeeps);
}

int Darvix_MoveSingleAxisIncPos(std::uint8_t driveId, std::int32_t distance, std::int32_t speed) {
  Put32(0, static_cast<std::uint32_t>(distance));
  Put32(4, static_cast<std::uint32_t>(speed));
  return Transact(driveId, cmd::MoveSingleAxisIncPos, 8, 500, kKeeps);
}

int Darvix_MoveVelocity(std::uint8_t driveId, std::uint8_t direction, std::int32_t speed) {
  RequestBuffer[0] = direction;
  Put32(1, static_cast<std::uint32_t>(speed));
  return Transact(driveId, cmd::MoveVelocity, 5, 500, kKeeps);
}

int Darvix_GetAllStatus(std::uint8_t driveId, std::int32_t& first, std::int32_t& second,
                        std::uint32_t& axisStatus, std::int32_t& commandPos,
                        std::int32_t& actualPos, std::int32_t& posError, std::int32_t& actualVel,
                        std::uint32_t& tableItem, std::int32_t& alarm) {
  RequestBuffer[0] = 0xFF;
  const int r = Needs(Transact(driveId, cmd::GetAllStatus, 1, 500, kKeeps), 32);
  if (r == 1) {
    first = GetS32(1);
    second = GetS32(5);
    axisStatus = Get32(9);
    commandPos = GetS32(13);
    actualPos = GetS32(17);
    posError = GetS32(21);
    actualVel = GetS32(25);
    tableItem = Get16(29);
    alarm = ReplyData[31];
  }
  return r;
}

int Darvix_SetLinearMove(std::uint8_t driveId, std::int32_t distance, std::int32_t speed,
                         std::int32_t reference, std::uint32_t accelTime,
                         std::uint32_t decelTime) {
  Put32(0, static_cast<std::uint32_t>(distance));
  Put32(4, static_cast<std::uint32_t>(speed));
  Put32(8, static_cast<std::uint32_t>(reference));
  Put16(12, accelTime & 0xFFFF);
  Put16(14, decelTime & 0xFFFF);
  return Transact(driveId, cmd::SetLinearMove, 16, 500, kKeeps);
}

int Darvix_GetPosTableMap(std::uint8_t driveId, std::uint8_t (&flags)[kPosTableItems]) {
  const int r = Needs(Transact(driveId, cmd::GetPosTableMap, 0, 3000, kKeeps), 33);
  if (r == 1) {
    for (std::size_t k = 0; k < 32; ++k)
      for (std::size_t j = 0; j < 8; ++j) flags[8 * k + j] = (ReplyData[k + 1] >> j) & 1u;
  }
  return r;
}

int Darvix_GetPosTableItem(std::uint8_t driveId, std::uint16_t item, std::uint8_t* itemBytes) {
  if (itemBytes == nullptr) return 0;
  Put16(0, item);
  const int r = Needs(Transact(driveId, cmd::GetPosTableItem, 2, 3000, kKeeps), 65);
  if (r == 1) std::memcpy(itemBytes, ReplyData + 1, kPosTableItemSize);
  return r;
}

int Darvix_SetPosTableItem(std::uint8_t driveId, std::uint16_t item,
                           const std::uint8_t* itemBytes) {
  if (itemBytes == nullptr) return 0;
  Put16(0, item);
  std::memcpy(RequestBuffer + 2, itemBytes, kPosTableItemSize);
  return Transact(driveId, cmd::SetPosTableItem, 2 + kPosTableItemSize, 2000, kKeeps);
}

int Darvix_RunPosTableItem(std::uint8_t driveId, std::uint16_t item, std::uint8_t mode) {
  Put16(0, item);
  RequestBuffer[2] = mode;
  return Transact(driveId, cmd::RunPosTableItem, 3, 500, kKeeps);
}

int Darvix_BootModeCheck(std::uint8_t driveId, std::int32_t& major, std::int32_t& minor) {
  const int r = Needs(Transact(driveId, cmd::BootModeCheck, 0, 3000, kKeepsNot), 3);
  if (r == 1) {
    major = ReplyData[1];
    minor = ReplyData[2];
  }
  return r;
}

int Darvix_EraseFlash(std::uint8_t driveId) {
  return Transact(driveId, cmd::EraseFlash, 0, 2000, kKeepsNot);
}

int Darvix_WriteFlashBlock(std::uint8_t driveId, const std::uint32_t* words, int count) {
  if (words == nullptr || count < 1 || count > kMaxFlashBlockWords) return 0;
  RequestBuffer[0] = static_cast<std::uint8_t>(count);
  for (int i = 0; i < count; ++i) Put32(1 + 4 * i, words[i]);
  Put32(1 + 4 * count, 0);
  return Transact(driveId, cmd::WriteFlashBlock, 4 * count + 5, 1000, kKeepsNot);
}

int Darvix_GetFlashChecksum(std::uint8_t driveId, std::uint32_t wordCount,
                            std::uint32_t imageChecksum, std::uint32_t& driveChecksum) {
  Put32(0, wordCount);
  Put32(4, imageChecksum);
  const int r = Needs(Transact(driveId, cmd::GetFlashChecksum, 8, 1000, kKeepsNot), 5);
  if (r == 1) driveChecksum = Get32(1);
  return r;
}

int Qubix_BootModeCheck(std::int32_t& major, std::int32_t& minor) {
  const int r = Needs(Transact(0, cmd::QubixBootModeCheck, 0, 1000, kKeepsNot), 3);
  if (r == 1) {
    major = ReplyData[1];
    minor = ReplyData[2];
  }
  return r;
}

int Qubix_EraseFlash() { return Transact(0, cmd::QubixEraseFlash, 0, 6000, kKeepsNot); }

int Qubix_WriteFlashBlock(std::uint32_t address, const std::uint32_t* words, int count) {
  if (words == nullptr || count < 1 || count > kMaxFlashBlockWords) return 0;
  Put32(0, address);
  RequestBuffer[4] = static_cast<std::uint8_t>(count);
  for (int i = 0; i < count; ++i) Put32(5 + 4 * i, words[i]);
  return Transact(0, cmd::QubixWriteFlashBlock, 4 * count + 5, 1000, kKeepsNot);
}

int Qubix_GetFlashChecksum(std::uint32_t wordCount, std::uint32_t& deviceChecksum) {
  Put32(0, wordCount);
  const int r = Needs(Transact(0, cmd::QubixGetFlashChecksum, 4, 1000, kKeepsNot), 5);
  if (r == 1) deviceChecksum = Get32(1);
  return r;
}

}  // namespace velmora
