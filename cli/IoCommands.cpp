/*
 * Adds the "io" command group, which reads, backs up, loads and changes a drive's terminal
 * assignment, and watches its live terminal states. Each subcommand's callback only stores a
 * closure in ctx.run. That closure parses the string arguments from a shared IoArgs, so usage
 * errors come before WithPort hands over a Link. Reads fill a DriveSettingsRecord through
 * IoReadSweep. load reads first, overlays the file, sends with IoSendSweep and may store to ROM.
 * watch polls GetIO on a fixed schedule, prints only changed lines and can pass every reading to
 * IoCsvRecording, whose Finish settles the exit code.
 */
#include <CLI/CLI.hpp>


#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/Output.h"
#include "cli/CliContext.h"
#include "cli/Interrupt.h"
#include "cli/JsonOutput.h"
#include "cli/StepRunner.h"
#include "cli/TextOutput.h"
#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/files/AtomicFileWriter.h"
#include "core/io/IoFile.h"
#include "core/io/IoReadSweep.h"
#include "core/io/IoSendSweep.h"
#include "core/io/IoTables.h"
#include "core/link/DriveError.h"
#include "core/link/Link.h"
#include "core/params/DriveSettings.h"

namespace velmora::cli {
namespace {

// The I/O setting window polls at this period; watch keeps the same pace.
constexpr std::chrono::milliseconds kWatchPeriod{20};


// Like ResultExit, but a drive that did not answer an operation that keeps no error state
// (GetIO, SetIOOutput) is still reported with the communication-error text.
int OperationExit(const Link& link, int result, std::uint8_t id) {
  // A zero result with no error recorded on the link is taken as a silent drive. Every other
  // combination, including a zero result with a recorded error, goes to ResultExit unchanged.
  if (result == 0 && link.LastError() == 0) {
    PrintDriveError(link, kNoReplyError, id);
    return kExitNoReply;
  }
  return ResultExit(link, result);
}

// Reads terminals 0 ... 25 of `id` into `settings`. Exit code (0 when all were read).
int RunIoRead(Link& link, std::uint8_t id, DriveSettingsRecord& settings) {
  // The sweep is a step machine that writes into settings as it goes. RunToEnd drives it until it
  // stops, and only the Done state counts as success; any other end state is turned into an exit
  // code by StepFailureExit.
  IoReadSweep sweep(link, id, settings);
  RunToEnd(sweep, "io read");
  if (sweep.GetState() == StepMachine::State::Done) return kExitOk;
  return StepFailureExit(sweep);
}

// Accepts exactly 0, L or l for the low level and 1, H or h for the high level. Anything else is a
// usage error, and the text it echoes is cut to 40 characters.
std::uint8_t ParseLevel(const std::string& text) {
  if (text == "0" || text == "L" || text == "l") return 0;
  if (text == "1" || text == "H" || text == "h") return 1;
  throw UsageError("level '" + text.substr(0, 40) + "' is not 0, 1, L or H");
}

// Bit k of bits becomes character k of the text, least significant bit first, and bits at or above
// count are ignored. For example, bits 0b101 with count 3 gives LevelText(1), LevelText(0),
// LevelText(1) in that order.
std::string States(std::uint32_t bits, int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += LevelText(static_cast<int>((bits >> k) & 1u));
  return text;
}

// One argument block type serves every io subcommand, and each subcommand binds only its own
// fields. Each block is held by a shared_ptr that the callbacks capture, so the fields CLI11
// writes into outlive AddIoCommands.
struct IoArgs {
  std::string id;
  std::string file;
  std::string terminal;
  std::string function;
  std::string level;
  std::string output;
  std::string state;
  std::string count;
  std::string interval;
  std::string csv;
  bool save = false;
  bool json = false;
};

// io watch --csv FILE: every reading, not only the changes, as the status recording of watch
// does it: seconds from the first reading with six decimals, then the input and output states
// as io watch prints them (one L or H a row, in row order). Lines gather in a buffer written at
// 64 KiB or a second after its first line into a temporary file beside FILE that takes its
// place at the end; a recording that could not be written in full never replaces FILE.
class IoCsvRecording {
 public:
  static constexpr std::size_t kFlushBytes = 64 * 1024;

  // False (with the message printed) when FILE cannot be created; no FILE: nothing to record.
  bool Open(const std::string& path) {
    // With no FILE the stream is never opened, so Append does nothing and Finish passes the
    // command's code through.
    if (path.empty()) return true;
    m_path = path;
    std::string error;
    if (!m_file.Open(path, &error)) {
      Err("velmora-cli: cannot write %s\n", error.c_str());
      return false;
    }
    m_buffer = "time_s,inputs,outputs\n";
    return true;
  }
  bool Failed() const { return !m_error.empty(); }
  void Append(std::chrono::steady_clock::time_point time, const std::string& inputs,
              const std::string& outputs) {
    if (!m_file.IsOpen()) return;
    if (m_lines++ == 0) {
      m_origin = time;
      m_bufferStart = time;
    }
    // printf's %f would follow the locale's decimal comma; the digits are built by hand.
    const long long micros =
        std::chrono::duration_cast<std::chrono::microseconds>(time - m_origin).count();
    char stamp[40];
    // Whole seconds, then the microsecond remainder padded to six digits: 1234567 µs after the
    // origin gives "1.234567,".
    std::snprintf(stamp, sizeof stamp, "%lld.%06lld,", micros / 1000000, micros % 1000000);
    m_buffer += stamp + inputs + "," + outputs + "\n";
    // The age is counted from the last flush or from the first line. At the default 20 ms period,
    // about fifty lines gather between flushes unless 64 KiB come first.
    if (m_buffer.size() >= kFlushBytes || time - m_bufferStart >= std::chrono::seconds(1)) {
      Flush();
      m_bufferStart = time;
    }
  }
  // The command's exit code, or kExitFileWrite when the file did not take every line.
  int Finish(int code) {
    if (!m_file.IsOpen()) return code;
    Flush();
    // Commit is tried only when every flush succeeded, so FILE is replaced only by a recording
    // that holds every line.
    if (m_error.empty()) {
      std::string reason;
      if (!m_file.Commit(&reason)) m_error = reason;
    }
    // Runs on both outcomes: after a successful commit, and after a failure, where FILE is left as
    // it was.
    m_file.Abandon();
    if (m_error.empty()) return code;
    Err("velmora-cli: cannot write %s: %s\n", m_path.c_str(), m_error.c_str());
    // A file failure replaces only a successful code. An interrupt or drive error already in code
    // is kept, and the file message is printed as well.
    return code == kExitOk ? kExitFileWrite : code;
  }

 private:
  void Flush() {
    // After the first error, later buffers are dropped unwritten, so the buffer cannot grow
    // without bound and m_error keeps the first message.
    if (!m_buffer.empty() && m_error.empty()) {
      std::string error;
      if (!m_file.Write(m_buffer, &error)) m_error = error;
    }
    m_buffer.clear();
  }

  AtomicFileStream m_file;
  std::string m_path;
  std::string m_buffer;
  std::string m_error;
  std::size_t m_lines = 0;
  std::chrono::steady_clock::time_point m_origin;
  std::chrono::steady_clock::time_point m_bufferStart;
};

// One row of io show --json.
nlohmann::ordered_json RowJson(const std::string& label, int function, const char* name,
                               int level) {
  return {{"label", label}, {"function", function}, {"name", name}, {"level", LevelText(level)}};
}

}  // namespace

void AddIoCommands(CLI::App& app, CliContext& ctx) {
  auto* io = app.add_subcommand("io", "Read, change, back up and watch the I/O assignment");
  // "io" alone is rejected by the parser; exactly one of the subcommands below must follow it.
  io->require_subcommand(1);

  auto showArgs = std::make_shared<IoArgs>();
  auto* show = io->add_subcommand(
      "show", "Read the assignment and print label, function, name and level of every row");
  show->add_option("ID", showArgs->id, "Drive ID (0 to 99)")->required();
  show->add_flag("--json", showArgs->json,
                 "Print one JSON document: id, inputs and outputs (label, function, name, level L|H)");
  // The callback runs while the command line is parsed and only stores the work in ctx.run; the
  // drive ID is parsed when that closure runs.
  show->callback([&ctx, showArgs] {
    ctx.run = [&ctx, showArgs] {
      const std::uint8_t id = ParseDriveId(showArgs->id);
      return WithPort(ctx, [id, json = showArgs->json](Link& link) {
        DriveSettingsRecord record;
        const int read = RunIoRead(link, id, record);
        if (read != kExitOk) return read;
        const IoTerminalRowSet rows = DefaultIoTerminalRows();
        if (json) {
          nlohmann::ordered_json inputs = nlohmann::ordered_json::array();
          nlohmann::ordered_json outputs = nlohmann::ordered_json::array();
          // Inputs come first, then outputs, each in row order from k = 0, in both the JSON and
          // the tab-separated text form.
          for (int k = 0; k < kInputRows; ++k)
            inputs.push_back(RowJson(InputRow(rows, k).label, record.inputFunction[k],
                                     InputFunctionName(record.inputFunction[k]),
                                     record.inputLevel[k]));
          for (int k = 0; k < kOutputRows; ++k)
            outputs.push_back(RowJson(OutputRow(rows, k).label, record.outputFunction[k],
                                      OutputFunctionName(record.outputFunction[k]),
                                      record.outputLevel[k]));
          PrintJson({{"id", id}, {"inputs", std::move(inputs)}, {"outputs", std::move(outputs)}});
          return kExitOk;
        }
        for (int k = 0; k < kInputRows; ++k) {
          Out("%s\t%d\t%s\t%s\n", InputRow(rows, k).label.c_str(), record.inputFunction[k],
                      InputFunctionName(record.inputFunction[k]), LevelText(record.inputLevel[k]));
        }
        for (int k = 0; k < kOutputRows; ++k) {
          Out("%s\t%d\t%s\t%s\n", OutputRow(rows, k).label.c_str(), record.outputFunction[k],
                      OutputFunctionName(record.outputFunction[k]),
                      LevelText(record.outputLevel[k]));
        }
        return kExitOk;
      });
    };
  });

  auto dumpArgs = std::make_shared<IoArgs>();
  auto* dump = io->add_subcommand(
      "dump", "Read the assignment and write it as an I/O file (stdout without FILE)");
  dump->add_option("ID", dumpArgs->id, "Drive ID (0 to 99)")->required();
  dump->add_option("FILE", dumpArgs->file, "I/O file (.cid is appended when missing)");
  dump->callback([&ctx, dumpArgs] {
    ctx.run = [&ctx, dumpArgs] {
      const std::uint8_t id = ParseDriveId(dumpArgs->id);
      return WithPort(ctx, [id, dumpArgs](Link& link) {
        DriveSettingsRecord settings;
        const int read = RunIoRead(link, id, settings);
        if (read != kExitOk) return read;
        // The record is formatted as I/O file text and handed to WriteTextOutput together with
        // IoFilePath, which also receives the empty-FILE case.
        return WriteTextOutput(dumpArgs->file, FormatIoFile(settings), IoFilePath);
      });
    };
  });

  auto loadArgs = std::make_shared<IoArgs>();
  auto* load = io->add_subcommand(
      "load", "Send the assignment of an I/O file to the drive (into its ROM with --save)");
  load->add_option("ID", loadArgs->id, "Drive ID (0 to 99)")->required();
  load->add_option("FILE", loadArgs->file, "I/O file")->required();
  load->add_flag("--save", loadArgs->save, "Store the assignment in the drive's ROM afterwards");
  load->callback([&ctx, loadArgs] {
    ctx.run = [&ctx, loadArgs] {
      const std::uint8_t id = ParseDriveId(loadArgs->id);
      // The whole file is checked before anything is sent.
      const IoFileReadResult file = ReadIoFile(loadArgs->file, TextLanguage());
      if (file.status != IoFileStatus::Ok) {
        Err("%s\n", file.message.c_str());
        return kExitUsage;
      }
      return WithPort(ctx, [id, &file, save = loadArgs->save](Link& link) {
        // A stop request ends the load between two transactions, never inside one, and says
        // where it left the drive.
        InterruptGuard interrupt;
        const int drive = static_cast<int>(id);
        // Rows the file leaves out keep what the drive has.
        DriveSettingsRecord settings;
        // The current assignment is read first, so ApplyIoFile overlays only what the file names.
        IoReadSweep read(link, id, settings);
        if (!RunToEndUnlessStopped(read, "io read")) {
          Err("stopped: drive %d: nothing sent, its I/O assignment is as it was\n",
                       drive);
          return kExitInterrupted;
        }
        // The read ended without a stop request but not in Done, so its failure is reported and
        // nothing is sent.
        if (read.GetState() != StepMachine::State::Done) return StepFailureExit(read);
        ApplyIoFile(file.data, settings);
        IoSendSweep send(link, id, settings);
        if (!RunToEndUnlessStopped(send, "io send")) {
          // NextTerminal is the count already sent: 5 means terminals 0 to 4 reached the drive,
          // and the message says "terminals 0 to 4".
          const int sent = send.NextTerminal();
          if (sent == 0) {
            Err("stopped: drive %d: nothing sent, its I/O assignment is as it was\n",
                         drive);
          } else {
            Err("stopped: drive %d: terminals 0 to %d of 0 to %d sent, the others as "
                         "they were; nothing stored in ROM (a power cycle brings back the "
                         "stored assignment)\n",
                         drive, sent - 1, kSendTerminalCount - 1);
          }
          return kExitInterrupted;
        }
        if (send.GetState() != StepMachine::State::Done) return StepFailureExit(send);
        // A stop request that arrived during the last transaction is only seen here, after the
        // sweep has finished; the ROM store is then skipped.
        if (InterruptGuard::Interrupted()) {
          Err("stopped: drive %d: every terminal sent, nothing stored in ROM\n",
                       drive);
          return kExitInterrupted;
        }
        if (!save) return kExitOk;
        LogSaveAllParameters(link, id);
        // The store's result goes through OperationExit, so a drive that did not answer is
        // reported with the communication-error text.
        const int saved = OperationExit(link, Darvix_SaveAllParameters(link, id), id);
        // The store was already under way: it is finished, and its outcome said.
        if (InterruptGuard::Interrupted()) {
          Err("stopped: drive %d: every terminal sent, %s\n", drive,
                       saved == kExitOk ? "stored in ROM" : "the store in ROM failed");
          return kExitInterrupted;
        }
        return saved;
      });
    };
  });

  auto setArgs = std::make_shared<IoArgs>();
  auto* set = io->add_subcommand("set", "Assign FUNCTION at LEVEL to one terminal");
  set->add_option("ID", setArgs->id, "Drive ID (0 to 99)")->required();
  set->add_option("TERMINAL", setArgs->terminal,
                  "Terminal: 0 to 11 outputs (COMPARE, OUTPUT0 ...), 12 to 23 inputs")
      ->required();
  set->add_option("FUNCTION", setArgs->function,
                  "Function number: 0 to 23 for outputs, 0 to 32 for inputs")
      ->required();
  set->add_option("LEVEL", setArgs->level, "Active level: 0, 1, L or H")->required();
  set->callback([&ctx, setArgs] {
    ctx.run = [&ctx, setArgs] {
      const std::uint8_t id = ParseDriveId(setArgs->id);
      const auto terminal = static_cast<std::uint8_t>(
          ParseInteger(setArgs->terminal, "terminal", 0, kSendTerminalCount - 1));
      // Terminals below kFirstInputTerminal are outputs and take functions up to
      // kOutputFunctionCount - 1. The others are inputs and take functions up to
      // kInputFunctionCount - 1, and the range error names the matching kind.
      const int maxFunction = terminal < kFirstInputTerminal ? kOutputFunctionCount - 1
                                                             : kInputFunctionCount - 1;
      const auto function = static_cast<std::uint16_t>(
          ParseInteger(setArgs->function, terminal < kFirstInputTerminal ? "output function"
                                                                         : "input function",
                       0, maxFunction));
      const std::uint8_t level = ParseLevel(setArgs->level);
      return WithPort(ctx, [id, terminal, function, level](Link& link) {
        LogSetIOAssignMap(link, id, terminal, function, level);
        return OperationExit(link, Darvix_SetIOAssignMap(link, id, terminal, function, level),
                             id);
      });
    };
  });

  auto outArgs = std::make_shared<IoArgs>();
  auto* out = io->add_subcommand("out", "Switch user output K (function 15 + K) on or off");
  out->add_option("ID", outArgs->id, "Drive ID (0 to 99)")->required();
  out->add_option("K", outArgs->output, "User output 0 to 8")->required();
  out->add_option("STATE", outArgs->state, "on or off")->required();
  out->callback([&ctx, outArgs] {
    ctx.run = [&ctx, outArgs] {
      const std::uint8_t id = ParseDriveId(outArgs->id);
      const auto k = static_cast<int>(
          ParseInteger(outArgs->output, "user output", 0, kUserOutputCount - 1));
      if (outArgs->state != "on" && outArgs->state != "off")
        throw UsageError("state '" + outArgs->state.substr(0, 40) + "' is not on or off");
      const std::uint8_t state = outArgs->state == "on" ? 1 : 0;
      return WithPort(ctx, [id, k, state](Link& link) {
        // The drive is addressed by kFirstUserOutput + k, so k = 2 sends kFirstUserOutput + 2.
        const int output = kFirstUserOutput + k;
        LogSetIOOutput(link, id, output, state);
        return OperationExit(
            link, Darvix_SetIOOutput(link, id, static_cast<std::uint8_t>(output), state), id);
      });
    };
  });

  auto watchArgs = std::make_shared<IoArgs>();
  auto* watch = io->add_subcommand(
      "watch", "Poll the live terminal states (every 20 ms unless --interval) and print each change");
  watch->add_option("ID", watchArgs->id, "Drive ID (0 to 99)")->required();
  watch->add_option("--interval", watchArgs->interval, "Poll period [ms] (1 to 60000, default 20)")
      ->type_name("MS");
  watch->add_option("--count", watchArgs->count, "Stop after N polls (default: until Ctrl-C)")
      ->type_name("N");
  watch->add_option("--csv", watchArgs->csv,
                    "Also write every reading (not only changes) to FILE as CSV")
      ->type_name("FILE");
  watch->callback([&ctx, watchArgs] {
    ctx.run = [&ctx, watchArgs] {
      const std::uint8_t id = ParseDriveId(watchArgs->id);
      const std::int64_t count =
          watchArgs->count.empty() ? 0 : ParseInteger(watchArgs->count, "count", 1, 1000000000);
      const std::chrono::milliseconds period =
          watchArgs->interval.empty()
              ? kWatchPeriod
              : std::chrono::milliseconds(ParseInteger(watchArgs->interval, "interval [ms]", 1, 60000));
      // The WithPort closure captures this shared_ptr by value, so the closure and this scope
      // share one recording. FILE is opened before the port, so an unwritable FILE ends the
      // command before any request is sent.
      auto recording = std::make_shared<IoCsvRecording>();
      if (!recording->Open(watchArgs->csv)) return kExitFileWrite;
      return WithPort(ctx, [id, count, period, recording](Link& link) {
        InterruptGuard interrupt;
        // last starts empty, while every printed line begins with "in ", so the first reading is
        // always printed.
        std::string last;
        // Polls follow a fixed schedule instead of sleeping one period after each poll. When a
        // poll overruns, next falls behind now and the following polls run without sleeping until
        // the schedule catches up; one 50 ms poll at a 20 ms period is followed by back-to-back
        // polls.
        auto next = std::chrono::steady_clock::now();
        for (std::int64_t polls = 0; count == 0 || polls < count; ++polls) {
          if (polls > 0) {
            next += period;
            const auto now = std::chrono::steady_clock::now();
            // Sleep returns false when a stop request cuts it short. The recording is still
            // finished, so the lines gathered so far are kept.
            if (next > now && !InterruptGuard::Sleep(
                                  std::chrono::duration_cast<std::chrono::milliseconds>(next - now)))
              return recording->Finish(kExitInterrupted);
          }
          if (InterruptGuard::Interrupted()) return recording->Finish(kExitInterrupted);
          const auto io = Darvix_GetIO(link, id);
          // Any result other than 1 ends the watch; OperationExit reports a silent drive as no
          // reply.
          if (io.result != 1) return recording->Finish(OperationExit(link, io.result, id));
          const std::string inputs = States(io.value.inputs, kInputRows);
          const std::string outputs = States(io.value.outputs, kOutputRows);
          // The time is taken after the reply, so time_s follows the moments readings arrived
          // rather than the schedule.
          recording->Append(std::chrono::steady_clock::now(), inputs, outputs);
          // A recording that can no longer be complete is not kept on.
          if (recording->Failed()) return recording->Finish(kExitFileWrite);
          const std::string line = "in " + inputs + " out " + outputs;
          // Unchanged readings are skipped on the console only; the CSV has already received them.
          if (line == last) continue;
          last = line;
          // Nobody reads on: stop rather than poll for nothing.
          if (!WriteOut(line + "\n")) return recording->Finish(OutputFailedExit());
        }
        return recording->Finish(InterruptGuard::Interrupted() ? kExitInterrupted : kExitOk);
      });
    };
  });
}

}  // namespace velmora::cli
