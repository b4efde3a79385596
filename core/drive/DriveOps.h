#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/drive/DriveCodec.h"
#include "core/link/SerialPort.h"

namespace velmora {

class Link;

// Every drive operation: the link, the drive ID, then inputs; an operation that reads returns
// what it read with its result. Results: 1 = good reply, 0 = no reply in time (or a reply too
// short for what is read), -1 = the reply failed its CRC twice, kDriveRefused = the drive
// refused. Each is one transaction over the codec (DriveCodec). Callers, not operations, write
// the command-log line.

// Command codes on the link.
namespace cmd {
inline constexpr std::uint8_t ServoAlarmReset = 3;
inline constexpr std::uint8_t SaveAllParameters = 4;
inline constexpr std::uint8_t GetParameter = 16;
inline constexpr std::uint8_t GetIOAssignMap = 17;
inline constexpr std::uint8_t GetSlaveInfo = 18;
inline constexpr std::uint8_t GetPosTableItem = 19;
inline constexpr std::uint8_t GetAllStatus = 25;
inline constexpr std::uint8_t GetIO = 26;
inline constexpr std::uint8_t SetIOOutput = 27;
inline constexpr std::uint8_t GetPosTableMap = 28;
inline constexpr std::uint8_t SetParameter = 32;
inline constexpr std::uint8_t SetIOAssignMap = 33;
inline constexpr std::uint8_t SetPosTableItem = 34;
inline constexpr std::uint8_t MoveOriginSingleAxis = 48;
inline constexpr std::uint8_t MoveSingleAxisAbsPos = 49;
inline constexpr std::uint8_t MoveSingleAxisIncPos = 50;
inline constexpr std::uint8_t MoveVelocity = 51;
inline constexpr std::uint8_t ClearPosition = 64;
inline constexpr std::uint8_t ServoEnable = 65;
inline constexpr std::uint8_t SlowStop = 66;
inline constexpr std::uint8_t QuickStop = 67;
inline constexpr std::uint8_t RunPosTableItem = 68;
inline constexpr std::uint8_t QubixEraseFlash = 81;
inline constexpr std::uint8_t QubixWriteFlashBlock = 82;
inline constexpr std::uint8_t QubixGetFlashChecksum = 83;
inline constexpr std::uint8_t QubixBootModeCheck = 84;
inline constexpr std::uint8_t EraseFlash = 97;
inline constexpr std::uint8_t WriteFlashBlock = 98;
inline constexpr std::uint8_t GetFlashChecksum = 99;
inline constexpr std::uint8_t BootModeCheck = 100;
inline constexpr std::uint8_t SetLinearMove = 147;
inline constexpr std::uint8_t StartLinearMove = 151;
inline constexpr std::uint8_t StopLinearMove = 152;
}  // namespace cmd

// The result of an operation that reads: `result` as for every operation, `status` the reply's
// byte 0 (the refusal code after kDriveRefused), `value` read from the reply when result is 1.
template <class T>
struct OpResult {
  int result = 0;
  std::uint8_t status = 0;
  T value{};
};

// Opens the link: link.Open(portPath, baud, report). No frame is sent. 1 or 0.
int Darvix_Connect(Link& link, const std::string& portPath, int baud,
                   PortOpenReport* report = nullptr);

// Identification.
OpResult<SlaveInfo> Darvix_GetSlaveInfo(Link& link, std::uint8_t driveId);

// Parameters and I/O.
OpResult<std::int32_t> Darvix_GetParameter(Link& link, std::uint8_t driveId, std::uint8_t number);
int Darvix_SetParameter(Link& link, std::uint8_t driveId, std::uint8_t number, std::int32_t value);
int Darvix_SaveAllParameters(Link& link, std::uint8_t driveId);
OpResult<IoAssign> Darvix_GetIOAssignMap(Link& link, std::uint8_t driveId, std::uint8_t terminal);
int Darvix_SetIOAssignMap(Link& link, std::uint8_t driveId, std::uint8_t terminal,
                          std::uint16_t function, std::uint8_t level);
OpResult<IoState> Darvix_GetIO(Link& link, std::uint8_t driveId);
int Darvix_SetIOOutput(Link& link, std::uint8_t driveId, std::uint8_t output, std::uint8_t state);

// Servo, alarm and single-axis motion.
int Darvix_ServoEnable(Link& link, std::uint8_t driveId, std::uint8_t on);
int Darvix_ServoAlarmReset(Link& link, std::uint8_t driveId);
int Darvix_ClearPosition(Link& link, std::uint8_t driveId);
int Darvix_MoveOriginSingleAxis(Link& link, std::uint8_t driveId);
int Darvix_MoveSingleAxisAbsPos(Link& link, std::uint8_t driveId, std::int32_t position,
                                std::int32_t speed);
int Darvix_MoveSingleAxisIncPos(Link& link, std::uint8_t driveId, std::int32_t distance,
                                std::int32_t speed);
int Darvix_MoveVelocity(Link& link, std::uint8_t driveId, std::uint8_t direction,
                        std::int32_t speed);
int Darvix_SlowStop(Link& link, std::uint8_t driveId);
int Darvix_QuickStop(Link& link, std::uint8_t driveId);

// Whole status in one request.
OpResult<AllStatus> Darvix_GetAllStatus(Link& link, std::uint8_t driveId);

// Linear move of two drives (only the low 16 bits of the times are sent).
int Darvix_SetLinearMove(Link& link, std::uint8_t driveId, std::int32_t distance,
                         std::int32_t speed, std::int32_t reference, std::uint32_t accelTime,
                         std::uint32_t decelTime);
int Darvix_StartLinearMove(Link& link, std::uint8_t driveId);
int Darvix_StopLinearMove(Link& link, std::uint8_t driveId);

// Position table: 256 items of 64 bytes.
OpResult<PosTableFlags> Darvix_GetPosTableMap(Link& link, std::uint8_t driveId);
OpResult<PosTableItemBytes> Darvix_GetPosTableItem(Link& link, std::uint8_t driveId,
                                                   std::uint16_t item);
int Darvix_SetPosTableItem(Link& link, std::uint8_t driveId, std::uint16_t item,
                           const PosTableItemBytes& itemBytes);
int Darvix_RunPosTableItem(Link& link, std::uint8_t driveId, std::uint16_t item,
                           std::uint8_t mode);

// Drive boot loader (never error-keeping).
OpResult<BootVersion> Darvix_BootModeCheck(Link& link, std::uint8_t driveId);
int Darvix_EraseFlash(Link& link, std::uint8_t driveId);
// `count` words (1 ... 10), then four zero filler bytes. A count outside 1 ... 10 or a missing
// buffer sends nothing and returns 0.
int Darvix_WriteFlashBlock(Link& link, std::uint8_t driveId, const std::uint32_t* words,
                           int count);
OpResult<std::uint32_t> Darvix_GetFlashChecksum(Link& link, std::uint8_t driveId,
                                                std::uint32_t wordCount,
                                                std::uint32_t imageChecksum);

// Link-device boot loader, frame ID 0 (never error-keeping).
OpResult<BootVersion> Qubix_BootModeCheck(Link& link);
int Qubix_EraseFlash(Link& link);
int Qubix_WriteFlashBlock(Link& link, std::uint32_t address, const std::uint32_t* words,
                          int count);
OpResult<std::uint32_t> Qubix_GetFlashChecksum(Link& link, std::uint32_t wordCount);

}  // namespace velmora
