#pragma once

// The wire protocol as the simulated drives and link device understand it. These names are
// written out here rather than taken from core on purpose: a wrong code or layout in core then
// meets a peer that disagrees with it, instead of one that shares the mistake.

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora::sim {

inline constexpr int kSimLinkDeviceId = 0;  // frames to ID 0 are for the link device itself
inline constexpr int kSimMaxDriveId = 99;

// Command codes of drive requests.
namespace cmd {
inline constexpr std::uint8_t AlarmReset = 3;
inline constexpr std::uint8_t SaveAll = 4;
inline constexpr std::uint8_t GetParameter = 16;
inline constexpr std::uint8_t GetIoAssign = 17;
inline constexpr std::uint8_t GetSlaveInfo = 18;
inline constexpr std::uint8_t GetTableItem = 19;
inline constexpr std::uint8_t GetAllStatus = 25;
inline constexpr std::uint8_t GetIo = 26;
inline constexpr std::uint8_t SetUserOutput = 27;
inline constexpr std::uint8_t GetTableMap = 28;
inline constexpr std::uint8_t SetParameter = 32;
inline constexpr std::uint8_t SetIoAssign = 33;
inline constexpr std::uint8_t SetTableItem = 34;
inline constexpr std::uint8_t OriginSearch = 48;
inline constexpr std::uint8_t MoveAbsolute = 49;
inline constexpr std::uint8_t MoveRelative = 50;
inline constexpr std::uint8_t Jog = 51;
inline constexpr std::uint8_t ClearPosition = 64;
inline constexpr std::uint8_t ServoEnable = 65;
inline constexpr std::uint8_t SlowStop = 66;
inline constexpr std::uint8_t QuickStop = 67;
inline constexpr std::uint8_t RunTable = 68;
inline constexpr std::uint8_t BootErase = 97;
inline constexpr std::uint8_t BootWrite = 98;
inline constexpr std::uint8_t BootChecksum = 99;
inline constexpr std::uint8_t BootModeCheck = 100;
inline constexpr std::uint8_t LinearLoad = 147;
inline constexpr std::uint8_t LinearStart = 151;
inline constexpr std::uint8_t LinearStop = 152;

// The link device's own boot loader, addressed with ID 0.
inline constexpr std::uint8_t LinkErase = 81;
inline constexpr std::uint8_t LinkWrite = 82;
inline constexpr std::uint8_t LinkChecksum = 83;
inline constexpr std::uint8_t LinkBootCheck = 84;
}  // namespace cmd

// Error codes a drive answers with in reply byte 0.
namespace drive_error {
inline constexpr std::uint8_t Accepted = 0;
inline constexpr std::uint8_t UnknownCommand = 128;
inline constexpr std::uint8_t OutOfRange = 129;
inline constexpr std::uint8_t BadFrame = 130;
inline constexpr std::uint8_t MotionRefused = 131;
inline constexpr std::uint8_t ResetRefused = 132;
inline constexpr std::uint8_t ServoOnInAlarm = 133;
inline constexpr std::uint8_t CrcError = 136;
inline constexpr std::uint8_t NoTableItem = 137;
}  // namespace drive_error

// Which part of a drive serves a command.
enum class SimCommandGroup {
  Identification,
  Parameters,
  Io,
  Motion,
  Status,
  Linear,
  Table,
  BootLoader
};

inline constexpr int kSimItemSize = 64;
inline constexpr int kSimTableItems = 256;

// Request payload length that depends on the request itself (a block write's word count).
inline constexpr int kSimVariableLength = -1;

struct SimCommandInfo {
  std::uint8_t code;
  int requestLength;  // a request of another length is a malformed frame
  SimCommandGroup group;
};

// Every command a drive knows; any other code is refused as unknown.
inline constexpr SimCommandInfo kSimDriveCommands[] = {
    {cmd::GetSlaveInfo, 0, SimCommandGroup::Identification},
    {cmd::GetParameter, 1, SimCommandGroup::Parameters},
    {cmd::SetParameter, 5, SimCommandGroup::Parameters},
    {cmd::SaveAll, 0, SimCommandGroup::Parameters},
    {cmd::GetIoAssign, 1, SimCommandGroup::Io},
    {cmd::SetIoAssign, 4, SimCommandGroup::Io},
    {cmd::GetIo, 0, SimCommandGroup::Io},
    {cmd::SetUserOutput, 2, SimCommandGroup::Io},
    {cmd::ServoEnable, 1, SimCommandGroup::Motion},
    {cmd::AlarmReset, 0, SimCommandGroup::Motion},
    {cmd::ClearPosition, 0, SimCommandGroup::Motion},
    {cmd::OriginSearch, 0, SimCommandGroup::Motion},
    {cmd::MoveAbsolute, 9, SimCommandGroup::Motion},
    {cmd::MoveRelative, 8, SimCommandGroup::Motion},
    {cmd::Jog, 5, SimCommandGroup::Motion},
    {cmd::SlowStop, 0, SimCommandGroup::Motion},
    {cmd::QuickStop, 0, SimCommandGroup::Motion},
    {cmd::GetAllStatus, 1, SimCommandGroup::Status},
    {cmd::LinearLoad, 16, SimCommandGroup::Linear},
    {cmd::LinearStart, 0, SimCommandGroup::Linear},
    {cmd::LinearStop, 0, SimCommandGroup::Linear},
    {cmd::GetTableMap, 0, SimCommandGroup::Table},
    {cmd::GetTableItem, 2, SimCommandGroup::Table},
    {cmd::SetTableItem, 2 + kSimItemSize, SimCommandGroup::Table},
    {cmd::RunTable, 3, SimCommandGroup::Table},
    {cmd::BootModeCheck, 0, SimCommandGroup::BootLoader},
    {cmd::BootErase, 0, SimCommandGroup::BootLoader},
    {cmd::BootWrite, kSimVariableLength, SimCommandGroup::BootLoader},
    {cmd::BootChecksum, 8, SimCommandGroup::BootLoader},
};

// The command's row, or nullptr for a code no drive knows.
constexpr const SimCommandInfo* FindDriveCommand(std::uint8_t code) {
  for (const SimCommandInfo& info : kSimDriveCommands)
    if (info.code == code) return &info;
  return nullptr;
}

// Block writes of either boot loader carry 1 ... 10 words.
inline constexpr std::size_t kSimMaxBlockWords = 10;

// The 64-byte position table item: field offsets, little-endian.
namespace table_item {
inline constexpr std::size_t Pos = 0;         // signed 32
inline constexpr std::size_t LowPps = 4;      // signed 32
inline constexpr std::size_t HighPps = 8;     // signed 32
inline constexpr std::size_t Accel = 12;      // unsigned 16, ms
inline constexpr std::size_t Decel = 14;      // unsigned 16, ms
inline constexpr std::size_t Cmd = 16;        // unsigned 16, Command below
inline constexpr std::size_t Delay = 18;      // unsigned 16, ms
inline constexpr std::size_t Continu = 20;    // unsigned 16, non-zero = continuous action
inline constexpr std::size_t JpTable = 22;    // unsigned 16, next item or kSimNoItem
inline constexpr std::size_t ConJpt0 = 24;    // unsigned 16 each, three conditional jumps
inline constexpr std::size_t LoopCnt = 30;    // unsigned 16
inline constexpr std::size_t LoopJpt = 32;    // unsigned 16
inline constexpr std::size_t PtMode = 34;     // unsigned 16, bits 0 ... 2 drive PT0 ... PT2
inline constexpr std::size_t LoopClr = 36;    // unsigned 16, 1 = clear the loop counter
inline constexpr std::size_t PushPos = 52;    // signed 32
inline constexpr int kConditionalJumps = 3;

// What the Cmd field asks for.
enum Command : std::uint16_t {
  IncMove = 0,
  AbsMove = 1,
  MoveOrigin = 2,
  ClearPos = 3,
  PushAbsMove = 4,
  Stop = 5
};
}  // namespace table_item

// An empty item's Cmd, an unused jump, and "no item running" in the status reply.
inline constexpr std::uint16_t kSimNoItem = 0xFFFF;

// How a reply leaves the link device: as built, not at all because the request was lost on
// its way, lost itself, or with a bad CRC (faults a boot loader can be told to show).
enum class SimDelivery { Normal, Silent, DropReply, CorruptReply };

// Reply payload: byte 0 is the status (0 accepted, else the drive error code).
struct SimReply {
  std::array<std::uint8_t, 256> bytes{};
  std::size_t length = 0;
  SimDelivery delivery = SimDelivery::Normal;

  void Put8(std::uint32_t v) {
    if (length < bytes.size()) bytes[length++] = static_cast<std::uint8_t>(v);
  }
  void Put16(std::uint32_t v) {
    Put8(v & 0xFF);
    Put8(v >> 8);
  }
  void Put32(std::uint32_t v) {
    Put16(v & 0xFFFF);
    Put16(v >> 16);
  }
  std::uint8_t Status() const { return length ? bytes[0] : 0; }
};

}  // namespace velmora::sim
