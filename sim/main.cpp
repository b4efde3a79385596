// velmora-sim: a link device with simulated drives behind it, served on a pseudo-terminal.
// The first line of stdout is the slave path to open; console commands are read from stdin.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/version/Version.h"
#include "sim/SimBus.h"

namespace {

using velmora::sim::SimBus;
using velmora::sim::SimOptions;

// "1,3,7" -> {1, 3, 7}; IDs 1 ... 99, each once. An empty text is a bus without drives.
bool ParseIdList(const std::string& text, std::vector<int>& ids, std::string& error) {
  // The list is rebuilt from empty, and `seen` catches repeats. An empty text never enters the
  // loop and gives no IDs. A trailing comma is accepted: for "1," the item "1" is parsed, then
  // start equals the size and the loop ends.
  ids.clear();
  std::set<int> seen;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    int id = 0;
    // from_chars neither skips blanks nor accepts a sign, and the pointer check demands that the
    // whole item is digits. So " 3", "+3" and "3x" are all refused, while "7" gives 7. An empty
    // item, as between the commas of "1,,2", is refused too.
    auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), id);
    if (item.empty() || ec != std::errc() || ptr != item.data() + item.size() || id < 1 ||
        id > 99) {
      error = "drive ID \"" + item + "\" is not 1 ... 99";
      return false;
    }
    // insert reports false for a value already present, so "1,3,1" stops at the second 1 with a
    // "given twice" error.
    if (!seen.insert(id).second) {
      error = "drive ID " + item + " is given twice";
      return false;
    }
    ids.push_back(id);
    // After the last item `end` is the text size, so `start` passes the end and the loop stops.
    start = end + 1;
  }
  return true;
}

// Example: "2.0.5" gives {2, 0, 5}. sscanf returns 4 when any character follows the third number,
// so "2.0.5x" is refused, and it returns fewer than 3 when a part is missing.
bool ParseVersion(const std::string& text, std::array<std::uint8_t, 3>& version) {
  unsigned a = 0, b = 0, c = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u%c", &a, &b, &c, &tail) != 3) return false;
  // Each part must fit in one byte: "256.0.0" is refused rather than wrapped to 0.
  if (a > 255 || b > 255 || c > 255) return false;
  version = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
             static_cast<std::uint8_t>(c)};
  return true;
}

// Reads commands line by line, at most 511 characters each, hands each line to the bus console and
// prints any non-empty answer. A last line without a newline at end of input is still used.
void Console(SimBus* bus) {
  char line[512];
  while (std::fgets(line, sizeof line, stdin)) {
    std::string text = line;
    if (text.empty() || text.back() != '\n') {
      if (!std::feof(stdin)) {
        // Longer than any command: drop the rest of it.
        int c;
        while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
        }
        std::printf("error: line too long\n");
        std::fflush(stdout);
        continue;
      }
    } else {
      text.pop_back();
    }
    // This strips a carriage return, so lines sent with CRLF endings reach the bus in the same
    // form as LF lines.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const std::string answer = bus->Console(text);
    if (!answer.empty()) {
      // stdout may be a pipe, which is block-buffered, so each answer is flushed to reach the
      // reader at once.
      std::printf("%s\n", answer.c_str());
      std::fflush(stdout);
    }
  }
  // End of input ends the simulator when the input is a file or a pipe.
  if (!::isatty(STDIN_FILENO)) ::kill(::getpid(), SIGTERM);
}

// Shared stop state, guarded by g_stopMutex. main sets g_serving once the bus has started, the
// signal thread sets g_stopSignal, and main waits on g_stopped for it.
std::mutex g_stopMutex;
std::condition_variable g_stopped;
bool g_serving = false;
int g_stopSignal = 0;

// Because these signals are blocked in every thread, only sigwait here receives them. The loop
// retries when sigwait returns an error. Before serving begins, the process exits with 128 plus
// the signal number, for example 130 for SIGINT.
void WaitForStopSignal(sigset_t signals) {
  int number = 0;
  while (sigwait(&signals, &number) != 0) {
  }
  std::lock_guard<std::mutex> lock(g_stopMutex);
  if (!g_serving) std::_Exit(128 + number);  // still starting: there is nothing to stop yet
  g_stopSignal = number;
  g_stopped.notify_all();
}

}  // namespace

// Parses and checks the options, hands the stop signals to one thread, starts the bus and marks it
// as serving. It then makes the optional link, prints the slave path and starts the console.
// Finally it waits for a stop signal, stops the bus and removes the link.
int main(int argc, char** argv) {
  CLI::App app{"Drive-network simulator: a link device with drives on a pseudo-terminal"};
  app.name("velmora-sim");
  // The banner ends with a newline of its own; CLI11 adds one more.
  std::string banner = velmora::VersionBanner("velmora-sim");
  // This drops the banner's own trailing newline, so the version output does not end with a blank
  // line.
  banner.pop_back();
  app.set_version_flag("--version", banner, "Print the version and the licence, then exit");
  SimOptions options;
  std::string drives = "1,2,3";
  std::string version = "2.0.5";
  // The motor code is held in an int so that the 0...255 range check runs before the value is
  // narrowed to a byte.
  int motor = options.motor;
  std::vector<int> noBootloader;
  std::string linkPath;
  bool noConsole = false;
  app.add_option("--drives", drives, "Drive IDs behind the link device, e.g. 1,3,7")
      ->capture_default_str();
  app.add_option("--baud", options.baud, "Pace replies at this line rate (0: unpaced)")
      ->check(CLI::Range(0, 4000000));
  app.add_option("--latency", options.latencyMs, "Fixed turnaround before each reply, ms")
      ->check(CLI::Range(0, 60000));
  app.add_option("--drop", options.drop, "Probability that a reply is not sent")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--corrupt", options.corrupt, "Probability that a reply has a bad CRC")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--noise", options.noise, "Probability of stray bytes before a reply")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--seed", options.seed, "Seed of the fault generator");
  app.add_option("--state", options.statePath, "ROM copies are loaded from and saved to FILE");
  app.add_option("--no-bootloader", noBootloader,
                 "Drive whose boot loader is missing (repeatable, or a list 3,5)")
      ->delimiter(',')
      ->check(CLI::Range(1, 99));
  app.add_flag("--reset-on-download", options.resetOnDownload,
               "A firmware download returns every drive's settings to their defaults");
  app.add_option("--link", linkPath, "Also make a symbolic link PATH to the slave side");
  app.add_flag("--no-console", noConsole, "Do not read console commands from stdin");
  app.add_option("--motor", motor, "Motor code every drive reports")->check(CLI::Range(0, 255));
  app.add_option("--firmware", version, "Firmware version every drive reports, X.Y.Z")
      ->capture_default_str();
  // On a parse error, --help or --version, this macro returns from main with CLI11's exit code.
  CLI11_PARSE(app, argc, argv);

  std::string error;
  if (!ParseIdList(drives, options.drives, error)) {
    std::fprintf(stderr, "velmora-sim: %s\n", error.c_str());
    // Exit code 2 marks bad argument text; failures after parsing return 1.
    return 2;
  }
  if (!ParseVersion(version, options.version)) {
    std::fprintf(stderr, "velmora-sim: firmware version \"%s\" is not X.Y.Z\n", version.c_str());
    return 2;
  }
  // The Range check keeps `motor` within 0...255, so the cast loses nothing.
  options.motor = static_cast<std::uint8_t>(motor);
  options.noBootloader = noBootloader;

  // One thread takes the stop signals from here on, before anything that could block (the
  // state file), so SIGINT and SIGTERM always end the simulator. Every thread started later
  // inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The signals are blocked before any thread is created, so every later thread, including the bus
  // threads, inherits the mask.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // With SIGPIPE ignored, a write to a closed pipe or terminal fails with an error instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);
  std::thread(WaitForStopSignal, stopSignals).detach();

  SimBus bus(options);
  // A failed start returns while g_serving is still false, so a signal arriving at that point
  // makes the waiter exit at once.
  if (!bus.Start(&error)) {
    std::fprintf(stderr, "velmora-sim: %s\n", error.c_str());
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(g_stopMutex);
    // From here on, a stop signal is passed to main instead of ending the process, so bus.Stop and
    // the link removal run.
    g_serving = true;
  }
  if (!linkPath.empty()) {
    struct stat st {};
    // lstat does not follow links, so an existing link, even a dangling one, is found and
    // replaced. Any other kind of file at that path is left alone and the start fails.
    if (::lstat(linkPath.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        std::fprintf(stderr, "velmora-sim: %s exists and is not a symbolic link\n",
                     linkPath.c_str());
        return 1;
      }
      ::unlink(linkPath.c_str());
    }
    if (::symlink(bus.SlavePath().c_str(), linkPath.c_str()) != 0) {
      std::fprintf(stderr, "velmora-sim: cannot link %s: %s\n", linkPath.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  // The slave path is the first line of stdout, flushed at once so that a parent reading the pipe
  // gets it without waiting.
  std::printf("%s\n", bus.SlavePath().c_str());
  std::fflush(stdout);

  if (!noConsole) std::thread(Console, &bus).detach();

  {
    std::unique_lock<std::mutex> lock(g_stopMutex);
    // The predicate covers spurious wakeups and also a signal that set g_stopSignal before this
    // wait began.
    g_stopped.wait(lock, [] { return g_stopSignal != 0; });
  }
  bus.Stop();
  if (!linkPath.empty()) ::unlink(linkPath.c_str());
  std::fflush(stdout);
  // _Exit skips static destructors and does not wait for the detached console thread, which may
  // still be blocked in fgets.
  std::_Exit(0);
}
