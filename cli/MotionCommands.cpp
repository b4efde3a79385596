#include <CLI/CLI.hpp>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "cli/CliContext.h"
#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/motion/StatusBits.h"

namespace velmora::cli {
namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

struct MotionArgs {
  std::string id;
  std::string word;  // on|off, cw|ccw
  std::string abs;
  std::string inc;
  std::string speed;
  bool quick = false;
};

std::int32_t ParseSpeed(const std::string& text) {
  return static_cast<std::int32_t>(ParseInteger(text, "speed [pps]", 1, kInt32Max));
}

// One operation without outputs: its log line, the call, the exit code.
template <typename Log, typename Op>
int RunSimple(const CliContext& ctx, Log log, Op op) {
  return WithPort(ctx, [&] {
    log();
    return ResultExit(op());
  });
}

// Registers "NAME ID" whose only work is one operation on the drive.
template <typename Body>
void AddIdCommand(CLI::App& app, CliContext& ctx, const char* name, const char* help,
                  Body body) {
  auto idText = std::make_shared<std::string>();
  auto* sub = app.add_subcommand(name, help);
  sub->add_option("ID", *idText, "Drive ID (0 to 99)")->required();
  sub->callback([&ctx, idText, body] {
    ctx.run = [&ctx, idText, body] {
      const std::uint8_t id = ParseDriveId(*idText);
      return WithPort(ctx, [&] { return body(id); });
    };
  });
}

int PrintStatus(std::uint8_t id) {
  std::int32_t first = 0, second = 0, commandPos = 0, actualPos = 0, posError = 0, actualVel = 0;
  std::uint32_t axisStatus = 0, tableItem = 0;
  std::int32_t& alarm = DriveTable[id].alarm;
  const int result = Darvix_GetAllStatus(id, first, second, axisStatus, commandPos, actualPos,
                                         posError, actualVel, tableItem, alarm);
  if (result != 1) return ResultExit(result);
  std::printf("status word: 0x%08x\n", axisStatus);
  std::printf("command position: %d\n", commandPos);
  std::printf("actual position: %d\n", actualPos);
  std::printf("position error: %d\n", posError);
  std::printf("actual velocity: %d\n", actualVel);
  std::printf("table item: %u\n", tableItem);
  std::printf("alarm code: %d\n", alarm);
  std::string lamps;
  for (int bit = 0; bit < kStatusBitCount; ++bit) {
    if ((axisStatus >> bit & 1u) == 0 || StatusBitLabels[bit][0] == '\0') continue;
    lamps += lamps.empty() ? " " : ", ";
    lamps += StatusBitLabels[bit];
  }
  std::printf("lamps:%s\n", lamps.c_str());
  return kExitOk;
}

}  // namespace

void AddMotionCommands(CLI::App& app, CliContext& ctx) {
  AddIdCommand(app, ctx, "status", "Status word, positions, velocity, alarm and lit lamps",
               PrintStatus);
  AddIdCommand(app, ctx, "alarm-reset", "Reset the drive's alarm", [](std::uint8_t id) {
    LogServoAlarmReset(id);
    return ResultExit(Darvix_ServoAlarmReset(id));
  });
  AddIdCommand(app, ctx, "clear-pos", "Clear the drive's position counter", [](std::uint8_t id) {
    LogClearPosition(id);
    return ResultExit(Darvix_ClearPosition(id));
  });
  AddIdCommand(app, ctx, "origin", "Start the origin search", [](std::uint8_t id) {
    LogMoveOriginSingleAxis(id);
    return ResultExit(Darvix_MoveOriginSingleAxis(id));
  });

  auto servoArgs = std::make_shared<MotionArgs>();
  auto* servo = app.add_subcommand("servo", "Switch the servo on or off");
  servo->add_option("ID", servoArgs->id, "Drive ID (0 to 99)")->required();
  servo->add_option("STATE", servoArgs->word, "on or off")->required();
  servo->callback([&ctx, servoArgs] {
    ctx.run = [&ctx, servoArgs] {
      const std::uint8_t id = ParseDriveId(servoArgs->id);
      const std::string& word = servoArgs->word;
      if (word != "on" && word != "off")
        throw UsageError("servo state '" + word + "' is neither on nor off");
      const std::uint8_t on = word == "on" ? 1 : 0;
      return RunSimple(ctx, [&] { LogServoEnable(id, on); },
                       [&] { return Darvix_ServoEnable(id, on); });
    };
  });

  auto stopArgs = std::make_shared<MotionArgs>();
  auto* stop = app.add_subcommand("stop", "Decelerating stop (--quick: quick stop)");
  stop->add_option("ID", stopArgs->id, "Drive ID (0 to 99)")->required();
  stop->add_flag("--quick", stopArgs->quick, "Quick stop instead of a decelerating stop");
  stop->callback([&ctx, stopArgs] {
    ctx.run = [&ctx, stopArgs] {
      const std::uint8_t id = ParseDriveId(stopArgs->id);
      if (stopArgs->quick)
        return RunSimple(ctx, [&] { LogQuickStop(id); }, [&] { return Darvix_QuickStop(id); });
      return RunSimple(ctx, [&] { LogSlowStop(id); }, [&] { return Darvix_SlowStop(id); });
    };
  });

  auto moveArgs = std::make_shared<MotionArgs>();
  auto* move = app.add_subcommand("move", "Move to an absolute position or by a distance");
  move->add_option("ID", moveArgs->id, "Drive ID (0 to 99)")->required();
  auto* absOpt = move->add_option("--abs", moveArgs->abs, "Target position [pulses]");
  auto* incOpt = move->add_option("--inc", moveArgs->inc, "Distance [pulses]");
  absOpt->excludes(incOpt);
  move->add_option("--speed", moveArgs->speed, "Speed [pps]")->required();
  move->callback([&ctx, moveArgs, absOpt, incOpt] {
    ctx.run = [&ctx, moveArgs, absolute = absOpt->count() > 0, relative = incOpt->count() > 0] {
      const std::uint8_t id = ParseDriveId(moveArgs->id);
      if (!absolute && !relative)
        throw UsageError("move needs --abs POS or --inc DIST");
      const auto target = static_cast<std::int32_t>(
          ParseInteger(absolute ? moveArgs->abs : moveArgs->inc,
                       absolute ? "position" : "distance", kInt32Min, kInt32Max));
      const std::int32_t speed = ParseSpeed(moveArgs->speed);
      if (absolute)
        return RunSimple(ctx, [&] { LogMoveSingleAxisAbsPos(id, target, speed); },
                         [&] { return Darvix_MoveSingleAxisAbsPos(id, target, speed); });
      return RunSimple(ctx, [&] { LogMoveSingleAxisIncPos(id, target, speed); },
                       [&] { return Darvix_MoveSingleAxisIncPos(id, target, speed); });
    };
  });

  auto jogArgs = std::make_shared<MotionArgs>();
  auto* jog = app.add_subcommand("jog", "Run at constant speed until a stop command");
  jog->add_option("ID", jogArgs->id, "Drive ID (0 to 99)")->required();
  jog->add_option("DIRECTION", jogArgs->word, "cw or ccw")->required();
  jog->add_option("--speed", jogArgs->speed, "Speed [pps]")->required();
  jog->callback([&ctx, jogArgs] {
    ctx.run = [&ctx, jogArgs] {
      const std::uint8_t id = ParseDriveId(jogArgs->id);
      const std::string& word = jogArgs->word;
      if (word != "cw" && word != "ccw")
        throw UsageError("direction '" + word + "' is neither cw nor ccw");
      const std::uint8_t direction = word == "cw" ? 1 : 0;
      const std::int32_t speed = ParseSpeed(jogArgs->speed);
      return RunSimple(ctx, [&] { LogMoveVelocity(id, direction, speed); },
                       [&] { return Darvix_MoveVelocity(id, direction, speed); });
    };
  });
}

}  // namespace velmora::cli
