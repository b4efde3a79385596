#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velmora {

class Link;

// Names of the commands 0 ... 68 as the log prints them; empty where no command is named.
inline constexpr int kCommandNameCount = 69;
extern const char* const CommandNames[kCommandNameCount];

// Where log lines go: the GUI's command view while it is open, the CLI's stderr with --log.
// With no sink attached nothing is formatted.
using LogSink = std::function<void(const std::string&)>;
void SetLogSink(LogSink sink);  // an empty function detaches
bool LogAttached();
void LogCommand(const std::string& line);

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

// ---- Until every caller holds its own link: the same on the default link's PortNo store.
void LogConnect(int baud);
void LogScanProbe(std::int32_t driveId);
void LogServoAlarmReset(std::uint8_t driveId);
void LogSaveAllParameters(std::uint8_t driveId);
void LogGetParameter(std::uint8_t driveId, std::uint8_t number);
void LogGetIOAssignMap(std::uint8_t driveId, std::uint8_t terminal);
void LogGetSlaveInfo(std::uint8_t driveId);
void LogGetPosTableItem(std::uint8_t driveId, std::int32_t item);
void LogSetIOOutput(std::uint8_t driveId, std::int32_t output, std::int32_t state);
void LogSetParameter(std::uint8_t driveId, std::uint8_t number, std::int32_t value);
void LogSetIOAssignMap(std::uint8_t driveId, std::uint8_t terminal, std::int32_t function,
                       std::uint8_t level);
void LogSetPosTableItem(std::uint8_t driveId, std::int32_t item);
void LogMoveOriginSingleAxis(std::uint8_t driveId);
void LogMoveSingleAxisAbsPos(std::uint8_t driveId, std::int32_t position, std::int32_t speed);
void LogMoveSingleAxisIncPos(std::uint8_t driveId, std::int32_t distance, std::int32_t speed);
void LogMoveVelocity(std::uint8_t driveId, std::int32_t direction, std::int32_t speed);
void LogClearPosition(std::uint8_t driveId);
void LogServoEnable(std::uint8_t driveId, std::int32_t on);
void LogSlowStop(std::uint8_t driveId);
void LogQuickStop(std::uint8_t driveId);
void LogRunPosTableItem(std::uint8_t driveId, std::int32_t item, std::int32_t mode);

}  // namespace velmora
