/*
 * Adds the motion commands to the top-level app: status reading, single-request commands, absolute
 * or relative moves, timed or open-ended jogs, status watching and two-drive linear moves. Each
 * callback only stores a closure in ctx.run, which parses the string arguments and then sends its
 * requests inside WithPort. Commands that start motion hold an InterruptGuard. On a stop request,
 * a failed reply or a time-out after a possible start, they send slow stops. WaitInPosition serves
 * the --wait options. CsvRecording copies the readings that polls leave in the link's status
 * history into a CSV file.
 */
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "cli/Buses.h"
#include "cli/CliContext.h"
#include "cli/Interrupt.h"
#include "cli/JsonOutput.h"
#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/link/DriveError.h"
#include "core/link/Link.h"
#include "core/motion/LinearMove.h"
#include "core/motion/StatusBits.h"
#include "core/motion/StatusCsv.h"
#include "core/motion/StatusHistory.h"
#include "core/motion/StatusPoll.h"

namespace velmora::cli {
namespace {

// The bounds are 64-bit values for ParseInteger, so positions and distances can span the full
// int32 range.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// One argument block serves all motion commands, and each command binds only its own fields. The
// shared_ptr captured by the callbacks keeps the fields CLI11 writes into alive.
struct MotionArgs {
  std::string id;
  std::string word;  // on|off, cw|ccw
  std::string abs;
  std::string inc;
  std::string speed;
  bool quick = false;
  std::string wait;     // --wait [SECONDS]
  std::string forTime;  // jog --for SECONDS
  std::string interval;
  std::string count;
  std::vector<std::string> linear;  // ID1 ID2 PULSE1 PULSE2
  std::string csv;                  // --csv FILE
};

constexpr std::int64_t kDefaultWaitSeconds = 60;
constexpr std::int64_t kMaxWaitSeconds = 86400;
// The pause between polling rounds in WaitInPosition.
constexpr auto kPollPeriod = std::chrono::milliseconds(50);

// --wait without a value waits the default time.
std::chrono::milliseconds ParseWait(const std::string& text) {
  // --wait takes zero or one value, so a bare --wait leaves the text empty and waits 60 s. A given
  // value is capped at kMaxWaitSeconds by ParseSeconds.
  if (text.empty()) return std::chrono::seconds(kDefaultWaitSeconds);
  return ParseSeconds(text, "wait [s]", kMaxWaitSeconds);
}

// Every drive gets its log line and stop request even when an earlier one fails; the results are
// not checked, because the callers already return their own exit code.
void SlowStopAll(Link& link, const std::vector<std::uint8_t>& drives) {
  for (std::uint8_t id : drives) {
    LogSlowStop(link, id);
    Darvix_SlowStop(link, id);
  }
}

// --csv FILE: every status reading of one drive, copied from the drive's status history after
// each poll, streamed into FILE. The file is created before the port opens, so a file that
// cannot be written ends the command before anything is sent.
class CsvRecording {
 public:
  // False (with the message printed) when FILE cannot be created; no FILE: nothing to record.
  bool Open(const std::string& path) {
    // With no FILE nothing is opened, so Take does nothing and Finish returns the code unchanged.
    if (path.empty()) return true;
    m_path = path;
    std::string error;
    if (m_stream.Open(path, &error)) return true;
    Err("velmora-cli: cannot write %s\n", error.c_str());
    return false;
  }
  // Records what the polls over the link of `history` read from `drive` from now on.
  void Start(const StatusHistory& history, std::uint8_t drive) {
    // The history is not owned and must outlive every later Take.
    m_history = &history;
    m_drive = drive;
    // Starting from the history's current count for this drive leaves out readings fed before
    // Start.
    m_next = history.Fed(drive);
  }
  // A write to FILE failed: the recording can no longer be complete.
  bool Failed() const { return m_stream.Failed(); }
  // Appends the readings fed since the last call.
  void Take() {
    if (!m_stream.IsOpen() || m_history == nullptr) return;
    m_samples.clear();
    // CopySince copies this drive's samples from m_next on and returns the start for the next
    // call, so each reading is written once. m_samples is reused between calls.
    m_next = m_history->CopySince(m_drive, m_next, m_samples);
    for (const StatusSample& sample : m_samples) m_stream.Append(sample);
  }
  // The command's exit code, or kExitFileWrite when the file did not take every line.
  int Finish(int code) {
    if (!m_stream.IsOpen()) return code;
    std::string error;
    // Close reports whether every line reached the file; a clean close leaves the code as it was.
    if (m_stream.Close(&error)) return code;
    Err("velmora-cli: cannot write %s: %s\n", m_path.c_str(), error.c_str());
    // A file failure replaces only a successful code; an earlier failure code is kept.
    return code == kExitOk ? kExitFileWrite : code;
  }

 private:
  StatusCsvStream m_stream;
  std::string m_path;
  std::vector<StatusSample> m_samples;
  const StatusHistory* m_history = nullptr;
  std::uint8_t m_drive = 0;
  std::uint64_t m_next = 0;
};

bool InPosition(const AxisStatus& status) {
  // Bit 26, named kMotioning here, must be clear and the in-position bit set for a drive to count
  // as in position.
  constexpr std::uint32_t kMotioning = 1u << 26;
  return (status.statusWord >> kStatusBitInPosition & 1u) != 0 &&
         (status.statusWord & kMotioning) == 0;
}

// Polls the drives of a started motion until all are in position and prints their final
// actual positions. Whatever ends the wait early (time-out, alarm, failed poll, Ctrl-C) stops
// every drive of the motion first: nothing is left running.
int WaitInPosition(Link& link, const std::vector<std::uint8_t>& drives,
                   std::chrono::milliseconds limit, bool nameDrives,
                   CsvRecording* recording = nullptr) {
  // The deadline is fixed once, so both polling time and sleeps count against the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Holds each drive's latest reading. Its actual positions are printed once every drive is in
  // position.
  std::vector<AxisStatus> last(drives.size());
  for (;;) {
    bool all = true;
    for (std::size_t i = 0; i < drives.size(); ++i) {
      // Each round polls every drive in order. The first failed poll stops all drives of the
      // motion and ends with that poll's exit code.
      const int result = PollAxisStatus(link, drives[i], last[i]);
      if (result != 1) {
        SlowStopAll(link, drives);
        return ResultExit(link, result);
      }
      if (last[i].alarm != 0) {
        // The alarm reading is written to the CSV before the stop, so the recording ends with it.
        if (recording) recording->Take();
        Err("%s\n", AlarmReportText(last[i].alarm, drives[i], TextLanguage()).c_str());
        SlowStopAll(link, drives);
        return kExitNoReply;
      }
      // Stays true only if every drive is in position in this same round; a drive that was in
      // position earlier but is not now keeps the wait going.
      all = all && InPosition(last[i]);
    }
    if (recording) recording->Take();
    if (all) {
      for (std::size_t i = 0; i < drives.size(); ++i) {
        if (nameDrives) Out("drive %u ", static_cast<unsigned>(drives[i]));
        Out("actual position: %d\n", last[i].actualPos);
      }
      return kExitOk;
    }
    // A stop request is checked only after a round that did not complete the motion, so a motion
    // found complete still reports success.
    if (InterruptGuard::Interrupted()) {
      SlowStopAll(link, drives);
      return kExitInterrupted;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // "1 s", "0.25 s": the time as it was given.
      char seconds[32];
      // Three decimals, then trailing zeros and a lone point are removed: 250 ms gives "0.250",
      // then "0.25"; 1000 ms gives "1.000", then "1.", then "1".
      std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(limit.count()) / 1000.0);
      std::string shown = seconds;
      while (shown.back() == '0') shown.pop_back();
      if (shown.back() == '.') shown.pop_back();
      Err("not in position after %s s: stopped\n", shown.c_str());
      SlowStopAll(link, drives);
      return kExitNoReply;
    }
    // A stop request that cuts the 50 ms sleep short also stops all drives.
    if (!InterruptGuard::Sleep(kPollPeriod)) {
      SlowStopAll(link, drives);
      return kExitInterrupted;
    }
  }
}

std::int32_t ParseSpeed(const std::string& text) {
  // Speeds below 1 pps are usage errors; the upper bound is the int32 maximum.
  return static_cast<std::int32_t>(ParseInteger(text, "speed [pps]", 1, kInt32Max));
}

// One operation without outputs: its log line, the call, the exit code.
template <typename Log, typename Op>
int RunSimple(CliContext& ctx, Log log, Op op) {
  // log and op are captured by reference. log runs first, so the log line precedes the request.
  return WithPort(ctx, [&](Link& link) {
    log(link);
    return ResultExit(link, op(link));
  });
}

// Registers "NAME ID" whose only work is one operation on the drive.
template <typename Body>
void AddIdCommand(CLI::App& app, CliContext& ctx, const char* name, const char* help,
                  Body body) {
  // The ID text lives in a shared string that both closures capture, because CLI11 writes into it
  // after this function returns.
  auto idText = std::make_shared<std::string>();
  auto* sub = app.add_subcommand(name, help);
  sub->add_option("ID", *idText, "Drive ID (0 to 99)")->required();
  sub->callback([&ctx, idText, body] {
    ctx.run = [&ctx, idText, body] {
      const std::uint8_t id = ParseDriveId(*idText);
      // The body receives the parsed ID; the WithPort closure captures id and body by reference.
      return WithPort(ctx, [&](Link& link) { return body(link, id); });
    };
  });
}

struct StatusReading {
  std::int32_t commandPos = 0, actualPos = 0, posError = 0, actualVel = 0;
  std::uint32_t statusWord = 0, tableItem = 0;
};

void PrintStatusText(const StatusReading& r, std::int32_t alarm) {
  Out("status word: 0x%08x\n", r.statusWord);
  Out("command position: %d\n", r.commandPos);
  Out("actual position: %d\n", r.actualPos);
  Out("position error: %d\n", r.posError);
  Out("actual velocity: %d\n", r.actualVel);
  Out("table item: %u\n", r.tableItem);
  Out("alarm code: %d\n", alarm);
  std::string lamps;
  // Only set bits with a non-empty label are listed: the first after a space, the rest after
  // commas, as in "lamps: A, B". With none lit, the line is just "lamps:".
  for (int bit = 0; bit < kStatusBitCount; ++bit) {
    if ((r.statusWord >> bit & 1u) == 0 || StatusBitLabels[bit][0] == '\0') continue;
    lamps += lamps.empty() ? " " : ", ";
    lamps += StatusBitLabels[bit];
  }
  Out("lamps:%s\n", lamps.c_str());
}

// Every set bit of the status word with its lamp label (null for the bits without a lamp).
// Two bits share the label "Inposition", so the bits are a list, not an object by name.
void PrintStatusJson(std::uint8_t id, const StatusReading& r, std::int32_t alarm) {
  nlohmann::ordered_json bits = nlohmann::ordered_json::array();
  for (int bit = 0; bit < kStatusBitCount; ++bit) {
    if ((r.statusWord >> bit & 1u) == 0) continue;
    const char* label = StatusBitLabels[bit];
    // A bit without a label gets a JSON null name rather than an empty string.
    bits.push_back({{"bit", bit},
                    {"name", label[0] != '\0' ? nlohmann::ordered_json(label) : nlohmann::ordered_json()}});
  }
  // Keys appear in this order, and alarmText is an empty string when the alarm code is 0.
  PrintJson({{"id", id},
             {"statusWord", r.statusWord},
             {"statusWordHex", StatusWordText(r.statusWord)},
             {"bits", std::move(bits)},
             {"commandPosition", r.commandPos},
             {"actualPosition", r.actualPos},
             {"positionError", r.posError},
             {"actualVelocity", r.actualVel},
             {"tableItem", r.tableItem},
             {"alarm", alarm},
             {"alarmText", alarm != 0 ? AlarmReportText(alarm, id) : std::string()}});
}

int PrintStatus(Link& link, std::uint8_t id, bool json) {
  // Every value shown comes from this single reply. A result other than 1 prints nothing and
  // returns ResultExit's code.
  const auto reply = Darvix_GetAllStatus(link, id);
  if (reply.result != 1) return ResultExit(link, reply.result);
  StatusReading r;
  r.statusWord = reply.value.axisStatus;
  r.commandPos = reply.value.commandPos;
  r.actualPos = reply.value.actualPos;
  r.posError = reply.value.posError;
  r.actualVel = reply.value.actualVel;
  r.tableItem = reply.value.tableItem;
  const std::int32_t alarm = reply.value.alarm;
  if (json) {
    PrintStatusJson(id, r, alarm);
  } else {
    PrintStatusText(r, alarm);
  }
  return kExitOk;
}

void AddStatusCommand(CLI::App& app, CliContext& ctx) {
  auto idText = std::make_shared<std::string>();
  // The flag lives in a shared bool for the same reason as the ID text. Its value is copied into
  // the closure when the callback runs after parsing.
  auto json = std::make_shared<bool>(false);
  auto* sub = app.add_subcommand("status", "Status word, positions, velocity, alarm and lit lamps");
  sub->add_option("ID", *idText, "Drive ID (0 to 99)")->required();
  sub->add_flag("--json", *json,
                "Print one JSON document: statusWord, its set bits with their names, "
                "positions, velocity, table item and alarm");
  sub->callback([&ctx, idText, json] {
    ctx.run = [&ctx, idText, json = *json] {
      const std::uint8_t id = ParseDriveId(*idText);
      return WithPorts(ctx, json, [id, json](Link& link, const std::string&) {
        return PrintStatus(link, id, json);
      });
    };
  });
}

void AddMoveCommand(CLI::App& app, CliContext& ctx) {
  auto args = std::make_shared<MotionArgs>();
  auto* move = app.add_subcommand("move", "Move to an absolute position or by a distance");
  move->add_option("ID", args->id, "Drive ID (0 to 99)")->required();
  auto* absOpt = move->add_option("--abs", args->abs, "Target position [pulses]");
  auto* incOpt = move->add_option("--inc", args->inc, "Distance [pulses]");
  // CLI11 rejects --abs together with --inc; giving neither is caught later in ctx.run.
  absOpt->excludes(incOpt);
  move->add_option("--speed", args->speed, "Speed [pps]")->required();
  auto* waitOpt = move->add_option("--wait", args->wait,
                                   "Wait until in position, at most SECONDS (default 60); on "
                                   "time-out the motor is stopped")
                      ->expected(0, 1)
                      ->type_name("[SECONDS]");
  // needs(waitOpt) makes --csv without --wait a parse error.
  move->add_option("--csv", args->csv,
                   "With --wait: record every status reading from the start to in position "
                   "into FILE as CSV")
      ->type_name("FILE")
      ->needs(waitOpt);
  move->callback([&ctx, args, absOpt, incOpt, waitOpt] {
    // Presence is taken from the option counts when the callback runs. A bare --wait leaves its
    // string empty, so its count is the only sign it was given.
    ctx.run = [&ctx, args, absolute = absOpt->count() > 0, relative = incOpt->count() > 0,
               wait = waitOpt->count() > 0] {
      const std::uint8_t id = ParseDriveId(args->id);
      if (!absolute && !relative) throw UsageError("move needs --abs POS or --inc DIST");
      // One string slot serves both position and distance, and the label in a range error names
      // which one was given.
      const auto target = static_cast<std::int32_t>(
          ParseInteger(absolute ? args->abs : args->inc, absolute ? "position" : "distance",
                       kInt32Min, kInt32Max));
      const std::int32_t speed = ParseSpeed(args->speed);
      const auto limit = wait ? ParseWait(args->wait) : std::chrono::milliseconds(0);
      // Opened before the port, so an unwritable FILE ends the command with kExitFileWrite before
      // any request is sent.
      CsvRecording recording;
      if (!recording.Open(args->csv)) return kExitFileWrite;
      return WithPort(ctx, [&](Link& link) {
        InterruptGuard guard;
        int result = 0;
        if (!args->csv.empty()) {
          // The recording starts with the drive at rest, before the move is sent.
          recording.Start(link.History(), id);
          AxisStatus rest;
          const int polled = PollAxisStatus(link, id, rest);
          // A failed rest poll ends the command before the move is sent.
          if (polled != 1) return recording.Finish(ResultExit(link, polled));
          recording.Take();
        }
        // A stop request before the move: nothing was started.
        if (InterruptGuard::Interrupted()) return recording.Finish(kExitInterrupted);
        if (absolute) {
          LogMoveSingleAxisAbsPos(link, id, target, speed);
          result = Darvix_MoveSingleAxisAbsPos(link, id, target, speed);
        } else {
          LogMoveSingleAxisIncPos(link, id, target, speed);
          result = Darvix_MoveSingleAxisIncPos(link, id, target, speed);
        }
        // A request without an answer may still have started the motor.
        if (InterruptGuard::Interrupted()) {
          SlowStopAll(link, {id});
          return recording.Finish(kExitInterrupted);
        }
        // A failed move request, or a move without --wait, ends here with ResultExit's code and no
        // stop request.
        if (result != 1 || !wait) return recording.Finish(ResultExit(link, result));
        // The recording is finished with whatever WaitInPosition returns, including the codes
        // after its stops on time-out, alarm or interrupt.
        return recording.Finish(WaitInPosition(link, {id}, limit, false, &recording));
      });
    };
  });
}

void AddJogCommand(CLI::App& app, CliContext& ctx) {
  auto args = std::make_shared<MotionArgs>();
  auto* jog = app.add_subcommand("jog", "Run at constant speed until a stop command");
  jog->add_option("ID", args->id, "Drive ID (0 to 99)")->required();
  jog->add_option("DIRECTION", args->word, "cw or ccw")->required();
  jog->add_option("--speed", args->speed, "Speed [pps]")->required();
  auto* forOpt = jog->add_option("--for", args->forTime,
                                 "Stop the jog (decelerating) after SECONDS (0.001 to 86400, "
                                 "decimals allowed: 0.5), or on a stop request (Ctrl-C ...)")
                     ->type_name("SECONDS");
  jog->callback([&ctx, args, forOpt] {
    // Whether --for was given is taken from its count when the callback runs.
    ctx.run = [&ctx, args, timed = forOpt->count() > 0] {
      const std::uint8_t id = ParseDriveId(args->id);
      const std::string& word = args->word;
      if (word != "cw" && word != "ccw")
        throw UsageError("direction '" + word + "' is neither cw nor ccw");
      // cw is sent as direction 1 and ccw as 0.
      const std::uint8_t direction = word == "cw" ? 1 : 0;
      const std::int32_t speed = ParseSpeed(args->speed);
      // The jog time is range-checked before the port opens; an untimed jog gets zero and never
      // sleeps.
      const std::chrono::milliseconds duration =
          timed ? ParseSeconds(args->forTime, "jog time [s]", kMaxWaitSeconds)
                : std::chrono::milliseconds(0);
      return WithPort(ctx, [&](Link& link) {
        InterruptGuard guard;
        LogMoveVelocity(link, id, direction, speed);
        const int result = Darvix_MoveVelocity(link, id, direction, speed);
        if (InterruptGuard::Interrupted()) {
          SlowStopAll(link, {id});
          return kExitInterrupted;
        }
        // An untimed jog returns right after the request, and the command sends no stop of its
        // own.
        if (!timed) return ResultExit(link, result);
        if (result != 1) {
          // Without an answer the jog may still have started.
          SlowStopAll(link, {id});
          return ResultExit(link, result);
        }
        // The stop is sent whether the sleep ran its full time or was cut short by a stop request.
        const bool slept = InterruptGuard::Sleep(duration);
        LogSlowStop(link, id);
        const int stopped = Darvix_SlowStop(link, id);
        // A cut-short sleep reports the interrupt, whatever the stop's result; a full sleep
        // reports the stop's result.
        if (!slept) return kExitInterrupted;
        return ResultExit(link, stopped);
      });
    };
  });
}

void AddWatchCommand(CLI::App& app, CliContext& ctx) {
  auto args = std::make_shared<MotionArgs>();
  auto* watch = app.add_subcommand(
      "watch", "Poll the status and print a line per change; an alarm ends it (exit 1)");
  watch->add_option("ID", args->id, "Drive ID (0 to 99)")->required();
  watch->add_option("--interval", args->interval, "Poll period [ms] (1 to 60000, default 50)")
      ->type_name("MS");
  watch->add_option("--count", args->count, "Stop after N polls (default: until Ctrl-C)")
      ->type_name("N");
  watch->add_option("--csv", args->csv, "Also write every reading (not only changes) to FILE as CSV")
      ->type_name("FILE");
  watch->callback([&ctx, args] {
    ctx.run = [&ctx, args] {
      const std::uint8_t id = ParseDriveId(args->id);
      const std::int64_t interval =
          args->interval.empty() ? 50 : ParseInteger(args->interval, "interval [ms]", 1, 60000);
      // Without --count the value is 0, which the loop treats as no limit.
      const std::int64_t count =
          args->count.empty() ? 0 : ParseInteger(args->count, "count", 1, 1000000000);
      CsvRecording recording;
      if (!recording.Open(args->csv)) return kExitFileWrite;
      return WithPort(ctx, [&](Link& link) {
        InterruptGuard guard;
        // Keeps the previous reading so that Update can tell what changed.
        StatusPollModel model;
        bool first = true;
        // Started before the first poll, so the CSV holds every reading of this watch.
        recording.Start(link.History(), id);
        for (std::int64_t polls = 0; count == 0 || polls < count; ++polls) {
          // Every poll except the first is preceded by a plain sleep, so the time between polls is
          // the interval plus the poll's own duration.
          if (polls > 0 && !InterruptGuard::Sleep(std::chrono::milliseconds(interval)))
            return recording.Finish(kExitInterrupted);
          AxisStatus status;
          const int result = PollAxisStatus(link, id, status);
          if (result != 1) return recording.Finish(ResultExit(link, result));
          // Every reading goes to the CSV, changed or not.
          recording.Take();
          // A recording that can no longer be complete is not kept on.
          if (recording.Failed()) return recording.Finish(kExitFileWrite);
          const StatusChange change = model.Update(status, false);
          // The first reading is printed whatever Update reports; later ones only when something
          // changed.
          if (first || change.Any()) {
            char numbers[96];
            std::snprintf(numbers, sizeof numbers, "cmd=%d act=%d vel=%d err=%d status=",
                          status.commandPos, status.actualPos, status.actualVel, status.posError);
            const std::string line = numbers + StatusWordText(status.statusWord) +
                                     " lamps=" + LitLampLabels(status.statusWord) + "\n";
            // Nobody reads on: stop rather than poll for nothing.
            if (!WriteOut(line)) return recording.Finish(OutputFailedExit());
            first = false;
          }
          // The alarm is reported, never reset: that is the user's decision.
          if (status.alarm != 0) {
            // The report goes to stdout like the change lines, and the watch ends with the
            // no-reply code.
            WriteOut(AlarmReportText(status.alarm, id, TextLanguage()) + "\n");
            return recording.Finish(kExitNoReply);
          }
          // Checked after the poll and its output, so a reading taken while a stop request arrived
          // is still shown.
          if (InterruptGuard::Interrupted()) return recording.Finish(kExitInterrupted);
        }
        return recording.Finish(kExitOk);
      });
    };
  });
}

void AddLinearCommand(CLI::App& app, CliContext& ctx) {
  auto args = std::make_shared<MotionArgs>();
  auto* linear = app.add_subcommand(
      "linear", "Move two drives together (linear interpolation) with their parameters 1, 3, 4");
  // expected(4) asks CLI11 for exactly four values, and the size check below repeats it.
  linear->add_option("ARGS", args->linear, "ID1 ID2 PULSE1 PULSE2")->required()->expected(4);
  auto* waitOpt = linear->add_option("--wait", args->wait,
                                     "Wait until both are in position, at most SECONDS "
                                     "(default 60); on time-out both are stopped")
                      ->expected(0, 1)
                      ->type_name("[SECONDS]");
  linear->callback([&ctx, args, waitOpt] {
    ctx.run = [&ctx, args, wait = waitOpt->count() > 0] {
      if (args->linear.size() != 4) throw UsageError("linear needs ID1 ID2 PULSE1 PULSE2");
      LinearAxis axis1, axis2;
      axis1.drive = ParseDriveId(args->linear[0]);
      axis2.drive = ParseDriveId(args->linear[1]);
      if (axis1.drive == axis2.drive) throw UsageError("linear needs two different drives");
      // Pulses range from one above the int32 minimum up to its maximum.
      axis1.pulse = static_cast<std::int32_t>(
          ParseInteger(args->linear[2], "pulse 1", kInt32Min + 1, kInt32Max));
      axis2.pulse = static_cast<std::int32_t>(
          ParseInteger(args->linear[3], "pulse 2", kInt32Min + 1, kInt32Max));
      const auto limit = wait ? ParseWait(args->wait) : std::chrono::milliseconds(0);
      return WithPort(ctx, [&](Link& link) {
        InterruptGuard guard;
        // For each axis, parameters 1, 3 and 4 are read in that order and become speed,
        // acceleration time and deceleration time; the two times are converted to unsigned.
        for (LinearAxis* axis : {&axis1, &axis2}) {
          std::int32_t values[3] = {};
          const std::uint8_t numbers[3] = {1, 3, 4};
          for (int k = 0; k < 3; ++k) {
            LogGetParameter(link, axis->drive, numbers[k]);
            const auto reply = Darvix_GetParameter(link, axis->drive, numbers[k]);
            // A failed read ends the command before anything was started, so no stop is sent.
            if (reply.result != 1) return ResultExit(link, reply.result);
            values[k] = reply.value;
          }
          axis->speed = values[0];
          axis->accelTime = static_cast<std::uint32_t>(values[1]);
          axis->decelTime = static_cast<std::uint32_t>(values[2]);
        }
        if (InterruptGuard::Interrupted()) return kExitInterrupted;
        // The outcome carries the result, the failed step, and any kept refusal code or failure
        // text.
        const LinearStartOutcome outcome = StartLinearPair(link, axis1, axis2, TextLanguage());
        if (InterruptGuard::Interrupted()) {
          // After a stop request, both drives are slowly stopped unless the outcome names Load1 or
          // Load2 as the failed step.
          if (outcome.failed != LinearStep::Load1 && outcome.failed != LinearStep::Load2)
            SlowStopAll(link, {axis1.drive, axis2.drive});
          return kExitInterrupted;
        }
        if (outcome.result != 1) {
          // The stops after a failed start have replaced the reply: report what was kept of it.
          if (outcome.result == kDriveRefused) {
            Err("%s\n", CodedErrorText(outcome.refusalCode,
                                        DriveErrorMessage(outcome.refusalCode, TextLanguage()))
                             .c_str());
            return kExitNoReply;
          }
          if (!outcome.failureText.empty()) Err("%s\n", outcome.failureText.c_str());
          // A result of -1 maps to kExitCrc, and every other failure to kExitNoReply.
          return outcome.result == -1 ? kExitCrc : kExitNoReply;
        }
        if (!wait) return kExitOk;
        // nameDrives is true here, so each printed position is prefixed with its drive ID.
        return WaitInPosition(link, {axis1.drive, axis2.drive}, limit, true);
      });
    };
  });
}

}  // namespace

void AddMotionCommands(CLI::App& app, CliContext& ctx) {
  AddStatusCommand(app, ctx);
  // Each of these three commands is one logged request on one drive, registered through
  // AddIdCommand.
  AddIdCommand(app, ctx, "alarm-reset", "Reset the drive's alarm", [](Link& link, std::uint8_t id) {
    LogServoAlarmReset(link, id);
    return ResultExit(link, Darvix_ServoAlarmReset(link, id));
  });
  AddIdCommand(app, ctx, "clear-pos", "Clear the drive's position counter",
               [](Link& link, std::uint8_t id) {
                 LogClearPosition(link, id);
                 return ResultExit(link, Darvix_ClearPosition(link, id));
               });
  AddIdCommand(app, ctx, "origin", "Start the origin search", [](Link& link, std::uint8_t id) {
    // The guard is held across the request, so a stop request during it is noticed right after.
    InterruptGuard guard;
    LogMoveOriginSingleAxis(link, id);
    const int result = Darvix_MoveOriginSingleAxis(link, id);
    // A stop request during the request: the search may have started, so it is stopped.
    if (InterruptGuard::Interrupted()) {
      SlowStopAll(link, {id});
      return kExitInterrupted;
    }
    return ResultExit(link, result);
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
      // on is sent as 1 and off as 0; any other word is a usage error before the port opens.
      const std::uint8_t on = word == "on" ? 1 : 0;
      return RunSimple(ctx, [&](Link& link) { LogServoEnable(link, id, on); },
                       [&](Link& link) { return Darvix_ServoEnable(link, id, on); });
    };
  });

  auto stopArgs = std::make_shared<MotionArgs>();
  auto* stop = app.add_subcommand("stop", "Decelerating stop (--quick: quick stop)");
  stop->add_option("ID", stopArgs->id, "Drive ID (0 to 99)")->required();
  stop->add_flag("--quick", stopArgs->quick, "Quick stop instead of a decelerating stop");
  stop->callback([&ctx, stopArgs] {
    ctx.run = [&ctx, stopArgs] {
      const std::uint8_t id = ParseDriveId(stopArgs->id);
      // --quick picks QuickStop; without it the stop is SlowStop, each with its own log line.
      if (stopArgs->quick)
        return RunSimple(ctx, [&](Link& link) { LogQuickStop(link, id); },
                         [&](Link& link) { return Darvix_QuickStop(link, id); });
      return RunSimple(ctx, [&](Link& link) { LogSlowStop(link, id); },
                       [&](Link& link) { return Darvix_SlowStop(link, id); });
    };
  });

  AddMoveCommand(app, ctx);
  AddJogCommand(app, ctx);
  AddWatchCommand(app, ctx);
  AddLinearCommand(app, ctx);
}

}  // namespace velmora::cli
