// velmora-cli: scripting front end over the drive link.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/StatsTable.h"
#include "cli/Usage.h"
#include "core/drive/CommandLog.h"
#include "core/link/Link.h"
#include "core/platform/ProcessLocale.h"
#include "core/platform/SerialPortFactory.h"
#include "core/version/Version.h"

using namespace velmora;
using namespace velmora::cli;

namespace {

// "-" is stderr, which stays unbuffered so that the trace interleaves with --log in time order;
// a file gets a header line saying what the columns are.
std::FILE* OpenTrace(const std::string& path) {
  if (path == "-") return stderr;
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f != nullptr) std::fprintf(f, "%s\n", FrameTraceHeader().c_str());
  return f;
}

// VELMORA_PORT names the port when no --port is given; empty means unset.
std::vector<std::string> PortFromEnvironment() {
  constexpr std::size_t kMaxPortText = 1024;
  const char* value = std::getenv("VELMORA_PORT");
  if (value == nullptr || *value == '\0') return {};
  std::string port;
  for (const char* c = value; *c != '\0' && port.size() <= kMaxPortText; ++c) port += *c;
  if (port.size() > kMaxPortText) throw UsageError("VELMORA_PORT is longer than a port name");
  for (const char c : port)
    if (static_cast<unsigned char>(c) < 0x20)
      throw UsageError("VELMORA_PORT holds a control character");
  return {port};
}

// The command groups and the top-level commands each one adds, in the order of the help.
struct CommandGroup {
  void (*add)(CLI::App&, CliContext&);
  std::vector<const char*> names;
};
const std::vector<CommandGroup>& CommandGroups() {
  static const std::vector<CommandGroup> groups = {
      {AddBusCommands, {"ports", "scan", "info"}},
      {AddParamCommands, {"param", "motor"}},
      {AddMotionCommands,
       {"status", "alarm-reset", "clear-pos", "origin", "servo", "stop", "move", "jog", "watch",
        "linear"}},
      {AddRawCommands, {"raw", "crc"}},
      {AddTableCommands, {"table"}},
      {AddIoCommands, {"io"}},
      {AddFirmwareCommands, {"firmware"}},
      {AddFleetCommands, {"backup", "restore", "diff"}},
      {AddHelpCommands, {}},
  };
  return groups;
}

// The first word of the command line that is no option and no global option's value: the
// command's name, or empty.
std::string CommandName(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) return {};
    if (arg[0] != '-' || arg[1] == '\0') return arg;
    for (const char* takesValue : {"-p", "--port", "-b", "--baud", "--lang", "--trace"})
      if (std::strcmp(arg, takesValue) == 0) ++i;
  }
  return {};
}

// Building the whole command tree runs through CLI11's set-up of some 40 commands and 100
// options and touches code all over the binary: a third of a short command's start. A run
// builds only the group of the command it names. Help, completion, a mistyped or a missing
// command get the whole tree, so that help lists everything and a typo finds its nearest name.
void AddCommands(CLI::App& app, CliContext& ctx, int argc, char** argv) {
  const std::string name = CommandName(argc, argv);
  for (const CommandGroup& group : CommandGroups())
    for (const char* groupName : group.names)
      if (name == groupName) {
        group.add(app, ctx);
        return;
      }
  for (const CommandGroup& group : CommandGroups()) group.add(app, ctx);
}

bool CloseTrace(std::FILE* f) {
  if (f == stderr) return std::fflush(f) == 0;
  const bool written = std::fflush(f) == 0 && !std::ferror(f);
  return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  IgnoreBrokenPipe();
  CliContext ctx;
  CLI::App app{"Velmora drive bus tool: scan, parameters, I/O, motion and raw frames over one serial link"};
  app.name("velmora-cli");
  // The banner ends with a newline of its own; CLI11 adds one more.
  std::string banner = VersionBanner("velmora-cli");
  banner.pop_back();
  app.set_version_flag("--version", banner, "Print the version and the licence, then exit");
  // Global options may also follow the command name.
  app.fallthrough();
  // One command a run; so a command's name after `help` is help's topic, not a second command.
  app.require_subcommand(0, 1);

  app.add_option("-p,--port", ctx.ports,
                 "Serial device of the link (for example /dev/ttyUSB0, tcp://HOST:PORT or "
                 "rfc2217://HOST:PORT); scan, status, backup, restore, diff and firmware all take "
                 "it more than once and run on every bus at once. Without it the port comes "
                 "from the environment variable VELMORA_PORT; a --port given wins over it")
      ->type_name("PATH")
      ->allow_extra_args(false);
  std::string baudText = "115200";
  app.add_option("-b,--baud", baudText,
                 "Line rate: 9600, 19200, 38400, 57600, 115200, 230400, 460800 or 921600")
      ->type_name("RATE")
      ->capture_default_str();
  app.add_flag("--log", ctx.log, "Write each drive call as its command-log line to stderr");
  std::string langText;
  CLI::Option* langOption = app.add_option(
      "--lang", langText,
      "Language of the drive, link, alarm and file texts: ko or en (default: from LC_ALL, "
      "LC_MESSAGES or LANG: Korean for a Korean, C or POSIX locale, English otherwise)");
  langOption->type_name("ko|en");
  app.add_flag("--stats", ctx.stats,
               "At exit, write the link counters of each drive ID (requests, replies, time-outs, "
               "CRC failures, resends, round trip min/median/max) to stderr, after a line saying whether "
               "the port's low-latency mode took");
  app.add_option("--trace", ctx.trace,
                 "Write every frame sent and received to FILE (- for stderr): monotonic time in "
                 "microseconds, direction, drive ID and the bytes in hex")
      ->type_name("FILE");

  AddCommands(app, ctx, argc, argv);
  app.footer(
      "Conventions (ports, times, --json, progress) are in the README's \"Command line\" "
      "section;\nvelmora-cli help exit-codes lists the exit codes.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end here too, with their text on stdout.
    if (e.get_exit_code() == 0) return app.exit(e) == 0 ? kExitOk : kExitUsage;
    std::fputs(ParseFailureText(app, {argv + 1, argv + argc}, e).c_str(), stderr);
    return kExitUsage;
  }

  int code = kExitUsage;
  std::FILE* trace = nullptr;
  try {
    Language language = ProcessLanguage();
    if (langOption->count() > 0) {
      const auto chosen = ParseLanguage(langText);
      if (!chosen) throw UsageError("--lang " + langText + " is not ko or en");
      language = *chosen;
    }
    SetTextLanguage(language);
    const auto baud = ParseInteger(baudText, "baud rate", 0, 921600);
    if (!IsSupportedBaud(static_cast<int>(baud)))
      throw UsageError("baud rate " + baudText +
                       " is not one of 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600");
    ctx.baud = static_cast<int>(baud);
    if (ctx.ports.empty()) ctx.ports = PortFromEnvironment();
    if (!ctx.ports.empty()) ctx.port = ctx.ports.front();
    for (std::size_t i = 0; i < ctx.ports.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (ctx.ports[i] == ctx.ports[j])
          throw UsageError("--port " + ctx.ports[i] + " is given twice");
    if (ctx.log)
      SetLogSink(ctx.link,
                 [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    if (!ctx.run) throw UsageError("no command given (see --help)");
    if (!ctx.trace.empty()) {
      trace = OpenTrace(ctx.trace);
      if (trace == nullptr) {
        std::fprintf(stderr, "velmora-cli: cannot write the trace to %s: %s\n", ctx.trace.c_str(),
                     std::strerror(errno));
        return kExitFileWrite;
      }
      ctx.link.SetFrameTrace([trace](const std::string& line) {
        std::fputs(line.c_str(), trace);
        std::fputc('\n', trace);
      });
    }
    // Each bus of several gets the same sinks; its trace lines start with its port. The
    // stream's own lock keeps the lines of two buses whole.
    ctx.attachLink = [&ctx, trace](Link& link, const std::string& port) {
      if (ctx.log)
        SetLogSink(link, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
      if (trace != nullptr)
        link.SetFrameTrace([trace, port](const std::string& line) {
          std::fprintf(trace, "%s %s\n", port.c_str(), line.c_str());
        });
    };
    code = ctx.run();
  } catch (const UsageError& e) {
    std::fprintf(stderr, "velmora-cli: %s\n", e.what());
    code = kExitUsage;
  }
  // The port is closed: no frame comes any more. A trace that did not reach its file fails the
  // command, as the output does.
  if (trace != nullptr) ctx.link.SetFrameTrace(nullptr);
  if (trace != nullptr && !CloseTrace(trace) && code == kExitOk) {
    std::fprintf(stderr, "velmora-cli: the trace could not be written to %s\n", ctx.trace.c_str());
    code = kExitFileWrite;
  }
  // A stop request ends a command with 128 + the signal that came, whichever it was.
  if (code == kExitInterrupted) code = InterruptGuard::ExitCode();
  // A result that never reached its reader is no success: stdout on a full disk, a closed pipe.
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && (code == kExitOk)) {
    std::fprintf(stderr, "velmora-cli: the output could not be written\n");
    code = kExitFileWrite;
  }
  // Every command returns here, failures and stop requests included, with its port closed.
  if (ctx.stats && ctx.busStats.empty()) {
    if (!ctx.lineNotes.empty())
      std::fprintf(stderr, "line %s: %s\n", ctx.port.c_str(), ctx.lineNotes.c_str());
    std::fputs(LinkStatsTable(ctx.link.Stats()).c_str(), stderr);
  }
  // Several buses: a table each, in the order the ports were given.
  for (const std::string& port : ctx.stats ? ctx.ports : std::vector<std::string>{})
    for (const BusStats& bus : ctx.busStats) {
      if (bus.port != port) continue;
      std::fprintf(stderr, "bus %s%s%s\n", port.c_str(), bus.lineNotes.empty() ? "" : ": line ",
                   bus.lineNotes.c_str());
      std::fputs(LinkStatsTable(bus.stats).c_str(), stderr);
    }
  return code;
}
