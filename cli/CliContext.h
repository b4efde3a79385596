#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/link/Link.h"

namespace CLI {
class App;
}

namespace velmora::cli {

// Exit status of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNoReply = 1;   // no reply in time, drive refused, no drive found
inline constexpr int kExitUsage = 2;     // bad usage or bad input
inline constexpr int kExitCrc = 3;       // the reply failed its CRC twice
inline constexpr int kExitPortOpen = 4;  // the port could not be opened
inline constexpr int kExitFileWrite = 5;  // a file or the output (stdout) could not be written
// `firmware drive --keep-settings` failed after the erase was accepted: the drive may be at its
// default settings; they are in the backup folder named on stderr.
inline constexpr int kExitSettingsLost = 6;
// A stop request (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT) ended a motion command or a long job;
// main turns it into 128 + the signal (InterruptGuard::ExitCode).
inline constexpr int kExitInterrupted = 130;

// Every exit code the CLI uses, with its meaning: `help exit-codes` prints this table and the
// README's table says the same (a test compares them).
struct ExitCodeMeaning {
  int code;
  const char* meaning;
};
inline constexpr ExitCodeMeaning kExitCodeTable[] = {
    {kExitOk, "success, verified (diff: the sources agree)"},
    {kExitNoReply,
     "no reply in time, the drive refused the request, no drive found (scan, info), a drive of "
     "a job failed; diff: the sources differ"},
    {kExitUsage,
     "bad usage or input: unknown command or option, a value out of range, a damaged file, a "
     "backup that does not fit the bus; nothing was sent"},
    {kExitCrc, "a reply failed its CRC twice"},
    {kExitPortOpen, "the port could not be opened (the reason on a second line)"},
    {kExitFileWrite, "a file, the trace or the output itself could not be written"},
    {kExitSettingsLost,
     "firmware drive --keep-settings failed after the erase: the drive may be at its default "
     "settings (restore them from the folder named)"},
    {129, "stopped by SIGHUP, a closed terminal or console"},
    {130, "stopped by Ctrl-C (SIGINT)"},
    {131, "stopped by SIGQUIT or Ctrl-Break"},
    {143, "stopped by SIGTERM, logoff or shutdown"},
};

// Global options and the command chosen on the command line. Command groups keep a reference
// and set `run` from their subcommand callbacks; main runs it once the whole line is parsed.
// The context owns the link its command opens (WithPort), so the counters and the log sink
// belong to this run alone.
// What one bus of several left for --stats.
struct BusStats {
  std::string port;
  std::string lineNotes;
  LinkStatsSnapshot stats;
};

struct CliContext {
  std::string port;                // the port when one is given
  std::vector<std::string> ports;  // every --port, in the order given
  int baud = 115200;
  bool log = false;
  bool stats = false;  // the link counters on stderr at exit
  std::string trace;   // --trace: a file for the frame trace, "-" for stderr
  // What the port's backend told of the line when it opened (printed with --stats).
  mutable std::string lineNotes;
  std::function<int()> run;  // returns the exit code; may throw UsageError
  Link link;
  // Attaches the log and trace sinks to the link of each bus of several.
  std::function<void(Link&, const std::string& port)> attachLink;
  std::mutex busStatsMutex;
  std::vector<BusStats> busStats;
};

// Bad input on the command line: printed as "velmora-cli: <message>", exit 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Strict argument parsing; each throws UsageError naming `what` and the accepted range.
std::uint8_t ParseDriveId(const std::string& text);
// Decimal integer, optional sign, within [min, max].
std::int64_t ParseInteger(const std::string& text, const char* what, std::int64_t min,
                          std::int64_t max);
// A time in seconds with at most three decimals ("0.5", "2", "1.25"), above 0 and at most
// `maxSeconds`; in milliseconds. Every time on the command line is given this way.
std::chrono::milliseconds ParseSeconds(const std::string& text, const char* what,
                                       std::int64_t maxSeconds);
// One or two hexadecimal digits, optionally after "0x": 00 ... ff.
std::uint8_t ParseHexByte(const std::string& text, const char* what);

// Opens the port of `ctx` on its link (logging the connect line), runs `body` with that link,
// closes the port and returns body's exit code. No --port: UsageError. A port that does not
// open: "포트 초기화 실패" and the reason on a second line, exit 4.
int WithPort(CliContext& ctx, const std::function<int(Link&)>& body);

// Exit code for an operation's result on `link`, printing the failure to stderr: 1 -> 0;
// 0 -> 1 (the drive-error text when the link's LastError is set); a refusal -> 1 (the refusal
// code's text); -1 -> 3 ("CRC에러"). Texts are in TextLanguage(), drive errors with their code.
int ResultExit(const Link& link, int result);

// "error N: TEXT" for a drive or link error code: the text's first line after the code, each
// further line indented by two spaces, so that the code heads the report in a terminal and a
// grep of a log for "error 131" finds it.
std::string CodedErrorText(int code, const std::string& text);
// CodedErrorText of DriveErrorText(link, code, driveId) in TextLanguage(), on stderr.
void PrintDriveError(const Link& link, int code, int driveId);

// Writes `text` to stdout and flushes it. False when the output did not take all of it (a full
// disk, a closed pipe): commands that print as they go stop then, as their reader is gone.
bool WriteOut(const std::string& text);
// Says that the output could not be written and returns kExitFileWrite.
int OutputFailedExit();

// Command groups, one file each.
void AddBusCommands(CLI::App& app, CliContext& ctx);     // ports, scan, info
void AddParamCommands(CLI::App& app, CliContext& ctx);   // param ...
void AddMotionCommands(CLI::App& app, CliContext& ctx);  // status, servo, moves, stops
void AddRawCommands(CLI::App& app, CliContext& ctx);     // raw, crc
void AddTableCommands(CLI::App& app, CliContext& ctx);   // table ...
void AddIoCommands(CLI::App& app, CliContext& ctx);      // io ...
void AddFirmwareCommands(CLI::App& app, CliContext& ctx);  // firmware drive, firmware link
void AddFleetCommands(CLI::App& app, CliContext& ctx);     // backup, restore, diff
void AddHelpCommands(CLI::App& app, CliContext& ctx);      // help, completion (hidden)
// The bash completion script of `app`'s command tree.
std::string BashCompletionScript(const CLI::App& app);

}  // namespace velmora::cli
