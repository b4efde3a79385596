/*
 * Builds one text line per drive command call and hands it to the sink attached to the link the
 * command goes out on. Every entry point checks for a sink first, so nothing is formatted while
 * none is attached. Most functions go through Emit, which prefixes the command's name from
 * CommandNames to a formatted argument list. LogConnect and LogScanProbe instead write their whole
 * line themselves. Callers make each log call just before the operation it describes.
 */
#include "core/drive/CommandLog.h"

#include <cstdarg>
#include <cstdio>

#include "core/drive/DriveOps.h"
#include "core/link/Link.h"

namespace velmora {

// The index is the command code, so the cmd:: constants index this table directly. Empty strings
// fill the codes that have no name, which keeps later entries at their codes.
const char* const CommandNames[kCommandNameCount] = {
    "",                                  // 0
    "Darvix_Connect",                    // 1
    "",                                  // 2
    "Darvix_ServoAlarmReset",            // 3
    "Darvix_SaveAllParameters",          // 4
    "", "", "", "", "", "", "", "", "", "", "",  // 5 ... 15
    "Darvix_GetParameter",               // 16
    "Darvix_GetIOAssignMap",             // 17
    "Darvix_GetSlaveInfo",               // 18
    "Darvix_GetPosTableItem",            // 19
    "Darvix_GetActualPos",               // 20
    "Darvix_GetPosError",                // 21
    "Darvix_GetCommandPos",              // 22
    "Darvix_GetActualVel",               // 23
    "Darvix_GetAxisStatus",              // 24
    "Darvix_GetAllStatus",               // 25
    "Darvix_GetIO",                      // 26
    "Darvix_SetIOOutput",                // 27
    "", "", "", "",                      // 28 ... 31
    "Darvix_SetParameter",               // 32
    "Darvix_SetIOAssignMap",             // 33
    "Darvix_SetPosTableItem",            // 34
    "", "", "", "", "", "", "", "", "", "", "", "", "",  // 35 ... 47
    "Darvix_MoveOriginSingleAxis",       // 48
    "Darvix_MoveSingleAxisAbsPos",       // 49
    "Darvix_MoveSingleAxisIncPos",       // 50
    "Darvix_MoveVelocity",               // 51
    "Darvix_MoveAbsPosAllGo",            // 52
    "", "", "", "", "", "", "", "", "", "", "",  // 53 ... 63
    "Darvix_ClearPosition",              // 64
    "Darvix_ServoEnable",                // 65
    "Darvix_SlowStop",                   // 66
    "Darvix_QuickStop",                  // 67
    "Darvix_RunPosTableItem",            // 68
};
static_assert(sizeof(CommandNames) / sizeof(CommandNames[0]) == kCommandNameCount);

namespace {

// True while the link holds a non-empty sink.
bool Attached(const Link& link) { return static_cast<bool>(link.GetLogSink()); }

// PortNo is cut to its low 8 bits, then widened to unsigned to match the %u formats. For example,
// 300 prints as 44.
unsigned Port(const Link& link) { return static_cast<std::uint8_t>(link.PortNo()); }

// Formats the name of `command` followed by the argument text, only while a sink is attached.
void Emit(const Link& link, std::uint8_t command, const char* format, ...) {
  // Returning before vsnprintf means a detached link costs no formatting.
  if (!Attached(link)) return;
  char args[192];
  va_list ap;
  va_start(ap, format);
  // The argument text is truncated to 191 characters plus the terminator.
  std::vsnprintf(args, sizeof args, format, ap);
  va_end(ap);
  // The command code indexes CommandNames, so it must be below kCommandNameCount even though a
  // uint8_t can reach 255.
  link.GetLogSink()(std::string(CommandNames[command]) + args);
}

}  // namespace

void SetLogSink(Link& link, LogSink sink) { link.SetLogSink(std::move(sink)); }
bool LogAttached(const Link& link) { return Attached(link); }
void LogCommand(const Link& link, const std::string& line) {
  if (Attached(link)) link.GetLogSink()(line);
}

void LogConnect(const Link& link, int baud) {
  if (!Attached(link)) return;
  char line[64];
  // The name is written literally here rather than taken from the table.
  std::snprintf(line, sizeof line, "Darvix_Connect(%d, %d);", static_cast<int>(Port(link)), baud);
  link.GetLogSink()(line);
}

void LogScanProbe(const Link& link, std::int32_t driveId) {
  if (!Attached(link)) return;
  char line[96];
  // This line uses its own argument names and prints the ID as a long. BusScan logs it together
  // with LogGetSlaveInfo, so each probe gives two lines.
  std::snprintf(line, sizeof line, "Darvix_GetSlaveInfo(%d,%ld,&ver,&sub_ver1,&sub_ver2,&motor);",
                static_cast<int>(Port(link)), static_cast<long>(driveId));
  link.GetLogSink()(line);
}

// Defines a logger for commands whose only arguments are the port and the drive ID.
#define VELMORA_LOG_ID_ONLY(Fn, Code)                   \
  void Fn(const Link& link, std::uint8_t driveId) {     \
    Emit(link, Code, "(%u, %u);", Port(link), driveId); \
  }

VELMORA_LOG_ID_ONLY(LogServoAlarmReset, cmd::ServoAlarmReset)
VELMORA_LOG_ID_ONLY(LogSaveAllParameters, cmd::SaveAllParameters)
VELMORA_LOG_ID_ONLY(LogMoveOriginSingleAxis, cmd::MoveOriginSingleAxis)
VELMORA_LOG_ID_ONLY(LogClearPosition, cmd::ClearPosition)
VELMORA_LOG_ID_ONLY(LogSlowStop, cmd::SlowStop)
VELMORA_LOG_ID_ONLY(LogQuickStop, cmd::QuickStop)
#undef VELMORA_LOG_ID_ONLY

void LogGetParameter(const Link& link, std::uint8_t driveId, std::uint8_t number) {
  // The driveId and number bytes are promoted to int and printed with %u.
  Emit(link, cmd::GetParameter, "(%u, %u, %u, &data);", Port(link), driveId, number);
}
void LogGetIOAssignMap(const Link& link, std::uint8_t driveId, std::uint8_t terminal) {
  Emit(link, cmd::GetIOAssignMap, "(%u, %u, %u, &IOLogic, &bLevel);", Port(link), driveId,
       terminal);
}
void LogGetSlaveInfo(const Link& link, std::uint8_t driveId) {
  Emit(link, cmd::GetSlaveInfo, "(%u, %u, &DrvInfo,&MainVer,&SubVer1,&SubVer2,&Motor);", Port(link),
       driveId);
}
void LogGetPosTableItem(const Link& link, std::uint8_t driveId, std::int32_t item) {
  Emit(link, cmd::GetPosTableItem, "(%u, %u, %d, &PosTable);", Port(link), driveId, item);
}
void LogSetIOOutput(const Link& link, std::uint8_t driveId, std::int32_t output,
                    std::int32_t state) {
  Emit(link, cmd::SetIOOutput, "(%u, %u, %d, %d);", Port(link), driveId, output, state);
}
void LogSetParameter(const Link& link, std::uint8_t driveId, std::uint8_t number,
                     std::int32_t value) {
  Emit(link, cmd::SetParameter, "(%u, %u, %u, %d);", Port(link), driveId, number, value);
}
void LogSetIOAssignMap(const Link& link, std::uint8_t driveId, std::uint8_t terminal,
                       std::int32_t function, std::uint8_t level) {
  Emit(link, cmd::SetIOAssignMap, "(%u, %u, %u, %d, %u);", Port(link), driveId, terminal, function,
       level);
}
void LogSetPosTableItem(const Link& link, std::uint8_t driveId, std::int32_t item) {
  Emit(link, cmd::SetPosTableItem, "(%u, %u, %d, &PosTable);", Port(link), driveId, item);
}
void LogMoveSingleAxisAbsPos(const Link& link, std::uint8_t driveId, std::int32_t position,
                             std::int32_t speed) {
  // The constant 1 matches the trailing absolute flag that EncodeMoveSingleAxisAbsPos sends.
  Emit(link, cmd::MoveSingleAxisAbsPos, "(%u, %u, %d, %d, %d);", Port(link), driveId, position,
       speed, 1);
}
void LogMoveSingleAxisIncPos(const Link& link, std::uint8_t driveId, std::int32_t distance,
                             std::int32_t speed) {
  Emit(link, cmd::MoveSingleAxisIncPos, "(%u, %u, %d, %d);", Port(link), driveId, distance, speed);
}
void LogMoveVelocity(const Link& link, std::uint8_t driveId, std::int32_t direction,
                     std::int32_t speed) {
  // The speed is printed before the direction.
  Emit(link, cmd::MoveVelocity, "(%u, %u, %d, %d);", Port(link), driveId, speed, direction);
}
void LogServoEnable(const Link& link, std::uint8_t driveId, std::int32_t on) {
  // The on value is printed signed, as the caller passed it.
  Emit(link, cmd::ServoEnable, "(%u, %u, %d);", Port(link), driveId, on);
}
void LogRunPosTableItem(const Link& link, std::uint8_t driveId, std::int32_t item,
                        std::int32_t mode) {
  // The item and the mode are printed in the order the encoder writes them.
  Emit(link, cmd::RunPosTableItem, "(%u, %u, %d, %d);", Port(link), driveId, item, mode);
}

}  // namespace velmora
