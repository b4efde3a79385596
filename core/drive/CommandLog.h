#pragma once

#include <cstdint>
#include <string>

#include "core/link/Link.h"

namespace velmora {

// Names of the commands 0 ... 68 as the log prints them; empty where no command is named.
inline constexpr int kCommandNameCount = 69;
extern const char* const CommandNames[kCommandNameCount];

// Log lines go to the sink of the link they were sent on (Link::SetLogSink); with no sink
// attached nothing is formatted.
void SetLogSink(Link& link, LogSink sink);  // an empty function detaches
bool LogAttached(const Link& link);
void LogCommand(const Link& link, const std::string& line);

// One log call per logged operation, made by the caller just before the operation.
// Each prints the link's PortNo and the drive ID first.
void LogConnect(const Link& link, int baud);
void LogScanProbe(const Link& link, std::int32_t driveId);
void LogServoAlarmReset(const Link& link, std::uint8_t driveId);
void LogSaveAllParameters(const Link& link, std::uint8_t driveId);
void LogGetParameter(const Link& link, std::uint8_t driveId, std::uint8_t number);
void LogGetIOAssignMap(const Link& link, std::uint8_t driveId, std::uint8_t terminal);
void LogGetSlaveInfo(const Link& link, std::uint8_t driveId);
void LogGetPosTableItem(const Link& link, std::uint8_t driveId, std::int32_t item);
void LogSetIOOutput(const Link& link, std::uint8_t driveId, std::int32_t output,
                    std::int32_t state);
void LogSetParameter(const Link& link, std::uint8_t driveId, std::uint8_t number,
                     std::int32_t value);
void LogSetIOAssignMap(const Link& link, std::uint8_t driveId, std::uint8_t terminal,
                       std::int32_t function, std::uint8_t level);
void LogSetPosTableItem(const Link& link, std::uint8_t driveId, std::int32_t item);
void LogMoveOriginSingleAxis(const Link& link, std::uint8_t driveId);
void LogMoveSingleAxisAbsPos(const Link& link, std::uint8_t driveId, std::int32_t position,
                             std::int32_t speed);
void LogMoveSingleAxisIncPos(const Link& link, std::uint8_t driveId, std::int32_t distance,
                             std::int32_t speed);
void LogMoveVelocity(const Link& link, std::uint8_t driveId, std::int32_t direction,
                     std::int32_t speed);
void LogClearPosition(const Link& link, std::uint8_t driveId);
void LogServoEnable(const Link& link, std::uint8_t driveId, std::int32_t on);
void LogSlowStop(const Link& link, std::uint8_t driveId);
void LogQuickStop(const Link& link, std::uint8_t driveId);
void LogRunPosTableItem(const Link& link, std::uint8_t driveId, std::int32_t item,
                        std::int32_t mode);

}  // namespace velmora
