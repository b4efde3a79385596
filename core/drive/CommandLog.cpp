#include "core/drive/CommandLog.h"

#include <cstdarg>
#include <cstdio>

#include "core/drive/DriveOps.h"
#include "core/link/Link.h"

namespace velmora {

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

LogSink g_sink;

unsigned Port(const Link& link) { return static_cast<std::uint8_t>(link.PortNo()); }

// Formats the name of `command` followed by the argument text; only called while attached.
void Emit(std::uint8_t command, const char* format, ...) {
  char args[192];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(args, sizeof args, format, ap);
  va_end(ap);
  g_sink(std::string(CommandNames[command]) + args);
}

// The default link, with the PortNo store the callers without a link of their own set.
const Link& LegacyLink() {
  DefaultLink().SetPortNo(PortNo);
  return DefaultLink();
}

}  // namespace

void SetLogSink(LogSink sink) { g_sink = std::move(sink); }
bool LogAttached() { return static_cast<bool>(g_sink); }
void LogCommand(const std::string& line) {
  if (g_sink) g_sink(line);
}

void LogConnect(const Link& link, int baud) {
  if (!g_sink) return;
  char line[64];
  std::snprintf(line, sizeof line, "Darvix_Connect(%d, %d);", static_cast<int>(Port(link)), baud);
  g_sink(line);
}

void LogScanProbe(const Link& link, std::int32_t driveId) {
  if (!g_sink) return;
  char line[96];
  std::snprintf(line, sizeof line, "Darvix_GetSlaveInfo(%d,%ld,&ver,&sub_ver1,&sub_ver2,&motor);",
                static_cast<int>(Port(link)), static_cast<long>(driveId));
  g_sink(line);
}

#define VELMORA_LOG_ID_ONLY(Fn, Code)                         \
  void Fn(const Link& link, std::uint8_t driveId) {           \
    if (g_sink) Emit(Code, "(%u, %u);", Port(link), driveId); \
  }

VELMORA_LOG_ID_ONLY(LogServoAlarmReset, cmd::ServoAlarmReset)
VELMORA_LOG_ID_ONLY(LogSaveAllParameters, cmd::SaveAllParameters)
VELMORA_LOG_ID_ONLY(LogMoveOriginSingleAxis, cmd::MoveOriginSingleAxis)
VELMORA_LOG_ID_ONLY(LogClearPosition, cmd::ClearPosition)
VELMORA_LOG_ID_ONLY(LogSlowStop, cmd::SlowStop)
VELMORA_LOG_ID_ONLY(LogQuickStop, cmd::QuickStop)
#undef VELMORA_LOG_ID_ONLY

void LogGetParameter(const Link& link, std::uint8_t driveId, std::uint8_t number) {
  if (g_sink) Emit(cmd::GetParameter, "(%u, %u, %u, &data);", Port(link), driveId, number);
}
void LogGetIOAssignMap(const Link& link, std::uint8_t driveId, std::uint8_t terminal) {
  if (g_sink)
    Emit(cmd::GetIOAssignMap, "(%u, %u, %u, &IOLogic, &bLevel);", Port(link), driveId, terminal);
}
void LogGetSlaveInfo(const Link& link, std::uint8_t driveId) {
  if (g_sink)
    Emit(cmd::GetSlaveInfo, "(%u, %u, &DrvInfo,&MainVer,&SubVer1,&SubVer2,&Motor);", Port(link),
         driveId);
}
void LogGetPosTableItem(const Link& link, std::uint8_t driveId, std::int32_t item) {
  if (g_sink) Emit(cmd::GetPosTableItem, "(%u, %u, %d, &PosTable);", Port(link), driveId, item);
}
void LogSetIOOutput(const Link& link, std::uint8_t driveId, std::int32_t output,
                    std::int32_t state) {
  if (g_sink) Emit(cmd::SetIOOutput, "(%u, %u, %d, %d);", Port(link), driveId, output, state);
}
void LogSetParameter(const Link& link, std::uint8_t driveId, std::uint8_t number,
                     std::int32_t value) {
  if (g_sink) Emit(cmd::SetParameter, "(%u, %u, %u, %d);", Port(link), driveId, number, value);
}
void LogSetIOAssignMap(const Link& link, std::uint8_t driveId, std::uint8_t terminal,
                       std::int32_t function, std::uint8_t level) {
  if (g_sink)
    Emit(cmd::SetIOAssignMap, "(%u, %u, %u, %d, %u);", Port(link), driveId, terminal, function,
         level);
}
void LogSetPosTableItem(const Link& link, std::uint8_t driveId, std::int32_t item) {
  if (g_sink) Emit(cmd::SetPosTableItem, "(%u, %u, %d, &PosTable);", Port(link), driveId, item);
}
void LogMoveSingleAxisAbsPos(const Link& link, std::uint8_t driveId, std::int32_t position,
                             std::int32_t speed) {
  if (g_sink)
    Emit(cmd::MoveSingleAxisAbsPos, "(%u, %u, %d, %d, %d);", Port(link), driveId, position, speed,
         1);
}
void LogMoveSingleAxisIncPos(const Link& link, std::uint8_t driveId, std::int32_t distance,
                             std::int32_t speed) {
  if (g_sink)
    Emit(cmd::MoveSingleAxisIncPos, "(%u, %u, %d, %d);", Port(link), driveId, distance, speed);
}
void LogMoveVelocity(const Link& link, std::uint8_t driveId, std::int32_t direction,
                     std::int32_t speed) {
  // The speed is printed before the direction.
  if (g_sink) Emit(cmd::MoveVelocity, "(%u, %u, %d, %d);", Port(link), driveId, speed, direction);
}
void LogServoEnable(const Link& link, std::uint8_t driveId, std::int32_t on) {
  if (g_sink) Emit(cmd::ServoEnable, "(%u, %u, %d);", Port(link), driveId, on);
}
void LogRunPosTableItem(const Link& link, std::uint8_t driveId, std::int32_t item,
                        std::int32_t mode) {
  if (g_sink) Emit(cmd::RunPosTableItem, "(%u, %u, %d, %d);", Port(link), driveId, item, mode);
}

void LogConnect(int baud) { LogConnect(LegacyLink(), baud); }
void LogScanProbe(std::int32_t driveId) { LogScanProbe(LegacyLink(), driveId); }
void LogServoAlarmReset(std::uint8_t driveId) { LogServoAlarmReset(LegacyLink(), driveId); }
void LogSaveAllParameters(std::uint8_t driveId) { LogSaveAllParameters(LegacyLink(), driveId); }
void LogGetParameter(std::uint8_t driveId, std::uint8_t number) {
  LogGetParameter(LegacyLink(), driveId, number);
}
void LogGetIOAssignMap(std::uint8_t driveId, std::uint8_t terminal) {
  LogGetIOAssignMap(LegacyLink(), driveId, terminal);
}
void LogGetSlaveInfo(std::uint8_t driveId) { LogGetSlaveInfo(LegacyLink(), driveId); }
void LogGetPosTableItem(std::uint8_t driveId, std::int32_t item) {
  LogGetPosTableItem(LegacyLink(), driveId, item);
}
void LogSetIOOutput(std::uint8_t driveId, std::int32_t output, std::int32_t state) {
  LogSetIOOutput(LegacyLink(), driveId, output, state);
}
void LogSetParameter(std::uint8_t driveId, std::uint8_t number, std::int32_t value) {
  LogSetParameter(LegacyLink(), driveId, number, value);
}
void LogSetIOAssignMap(std::uint8_t driveId, std::uint8_t terminal, std::int32_t function,
                       std::uint8_t level) {
  LogSetIOAssignMap(LegacyLink(), driveId, terminal, function, level);
}
void LogSetPosTableItem(std::uint8_t driveId, std::int32_t item) {
  LogSetPosTableItem(LegacyLink(), driveId, item);
}
void LogMoveOriginSingleAxis(std::uint8_t driveId) {
  LogMoveOriginSingleAxis(LegacyLink(), driveId);
}
void LogMoveSingleAxisAbsPos(std::uint8_t driveId, std::int32_t position, std::int32_t speed) {
  LogMoveSingleAxisAbsPos(LegacyLink(), driveId, position, speed);
}
void LogMoveSingleAxisIncPos(std::uint8_t driveId, std::int32_t distance, std::int32_t speed) {
  LogMoveSingleAxisIncPos(LegacyLink(), driveId, distance, speed);
}
void LogMoveVelocity(std::uint8_t driveId, std::int32_t direction, std::int32_t speed) {
  LogMoveVelocity(LegacyLink(), driveId, direction, speed);
}
void LogClearPosition(std::uint8_t driveId) { LogClearPosition(LegacyLink(), driveId); }
void LogServoEnable(std::uint8_t driveId, std::int32_t on) {
  LogServoEnable(LegacyLink(), driveId, on);
}
void LogSlowStop(std::uint8_t driveId) { LogSlowStop(LegacyLink(), driveId); }
void LogQuickStop(std::uint8_t driveId) { LogQuickStop(LegacyLink(), driveId); }
void LogRunPosTableItem(std::uint8_t driveId, std::int32_t item, std::int32_t mode) {
  LogRunPosTableItem(LegacyLink(), driveId, item, mode);
}

}  // namespace velmora
