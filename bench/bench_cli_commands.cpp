// Every read command of velmora-cli end to end against the simulator paced at 115200 baud, each
// as a ratio to its wire time, process start, port open and exit included. Beside them: the
// same exchanges as `param dump` made by a minimal pyserial client (bench/peer_param_dump.py
// under Debian's python3), the peer a user would write instead, and the process start alone.
//
// Wire time: the simulator counts the bytes of every request it served and of the reply it
// paced (10 bits a byte), so each run is judged against exactly the frames it exchanged.
// Per command: "ratio" is the median run, "ratio_best" the best one; "over_wire_ms" the
// median time beyond the wire. Target: ratio <= 1.10 and the peer's param dump slower
// than the tool's. A command of one or two exchanges has 2 to 5 ms of wire time, so there the
// fixed cost (start, open, close, exit; see start_ms, and bin_true_ms for
// the start of a process that does nothing) decides the ratio.
//
// The floor, measured in the same run: a process that does nothing (/bin/true) started the same
// way, plus the command's own frames (taken from its --trace) replayed in this process over
// the same line with nothing but write, poll and read. "ratio_floor" is the command's median
// over the floor's: what the tool costs beyond what this machine, its pseudo-terminal and
// the simulator's wake-ups cost any program making the same exchanges.
//
// The simulated drive 1 holds a motion table of kTableItems items, so that table show and dump
// read a table rather than only its map. --runs=N (default 7) runs per command.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_cli.h"
#include "bench/bench_paced.h"
#include "core/drive/DriveOps.h"
#include "core/link/Link.h"
#include "core/table/PosTable.h"
#include "sim/SimBus.h"

namespace {

using Clock = std::chrono::steady_clock;
using velmora::bench::LineSeconds;

int g_runs = 7;
constexpr int kTableItems = 32;

struct Runs {
  std::vector<double> ratios;
  std::vector<double> overMs;
  std::vector<double> wireMs;
  std::vector<double> elapsed;

  static double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
  }
  void Report(benchmark::State& state) const {
    if (ratios.empty()) return;
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_best"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["over_wire_ms"] = Median(overMs);
    state.counters["wire_ms"] = Median(wireMs);
  }
};

velmora::sim::SimOptions PacedOptions() {
  velmora::sim::SimOptions o;
  o.drives = {1, 2, 3};
  o.baud = velmora::bench::kPacedBaud;
  return o;
}

// Items 0 ... kTableItems-1 of drive 1's motion table, written through the tool's own link.
bool FillTable(const std::string& port) {
  velmora::Link link;
  if (link.Open(port, velmora::bench::kPacedBaud) != 1) return false;
  for (int i = 0; i < kTableItems; ++i) {
    velmora::PosTableItem item{};
    item.cmd = static_cast<std::uint16_t>(i % 6);
    item.pos = -1000 * i;
    item.lowPps = 100;
    item.highPps = 20000 + i;
    item.accel = 50;
    item.decel = 60;
    item.jpTable = item.conJpt0 = item.conJpt1 = item.conJpt2 = 0xFFFF;
    item.loopJpt = item.loopClr = 0xFFFF;
    velmora::PosTableItemBytes bytes{};
    std::memcpy(bytes.data(), &item, bytes.size());
    if (velmora::Darvix_SetPosTableItem(link, 1, static_cast<std::uint16_t>(i), bytes) != 1)
      return false;
  }
  return true;
}

// One exchange of a traced command: the request's bytes and how many bytes came back.
struct Exchange {
  std::vector<std::uint8_t> request;
  std::size_t replyBytes = 0;
};

// The exchanges of a --trace file; empty when a line is not a clean frame (a bad CRC, noise).
std::vector<Exchange> ReadTrace(const std::string& path) {
  std::vector<Exchange> exchanges;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.find('(') != std::string::npos || line.find("noise") != std::string::npos) return {};
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return {};
    std::vector<std::uint8_t> bytes;
    std::istringstream hex(line.substr(colon + 1));
    std::string b;
    while (hex >> b) bytes.push_back(static_cast<std::uint8_t>(std::stoul(b, nullptr, 16)));
    if (line.find(" tx ") != std::string::npos) {
      exchanges.push_back({bytes, 0});
    } else if (!exchanges.empty()) {
      exchanges.back().replyBytes += bytes.size();
    }
  }
  return exchanges;
}

// Opens `port` raw, makes `exchanges` with nothing but write, poll and read, closes it.
bool Replay(const std::string& port, const std::vector<Exchange>& exchanges) {
  const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios tio{};
  bool ok = ::tcgetattr(fd, &tio) == 0;
  ::cfmakeraw(&tio);
  ::cfsetspeed(&tio, B115200);
  ok = ok && ::tcsetattr(fd, TCSANOW, &tio) == 0;
  std::uint8_t buffer[512];
  for (const Exchange& e : exchanges) {
    if (!ok) break;
    ok = ::write(fd, e.request.data(), e.request.size()) == static_cast<ssize_t>(e.request.size());
    for (std::size_t got = 0; ok && got < e.replyBytes;) {
      pollfd p{fd, POLLIN, 0};
      const ssize_t n = ::poll(&p, 1, 1000) == 1 ? ::read(fd, buffer, sizeof buffer) : -1;
      ok = n > 0;
      if (ok) got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

void ReportFloor(benchmark::State& state, velmora::sim::SimBus& bus, std::vector<std::string> args,
                 const Runs& runs);

// Runs `args` (with the port put in for "PORT") g_runs times against one paced simulator.
// `program` empty: the built CLI; else that interpreter with the arguments.
void RunAgainstSim(benchmark::State& state, std::vector<std::string> args,
                   const std::string& program = {}) {
  velmora::sim::SimBus bus(PacedOptions());
  std::string error;
  if (!bus.Start(&error)) {
    state.SkipWithError(("simulator: " + error).c_str());
    return;
  }
  if (!FillTable(bus.SlavePath())) {
    state.SkipWithError("cannot fill the simulated drive's motion table");
    return;
  }
  for (std::string& a : args)
    if (a == "PORT") a = bus.SlavePath();
  Runs runs;
  for (auto _ : state) {
    for (int i = 0; i < g_runs; ++i) {
      const std::size_t before = bus.WireBytes();
      const auto start = Clock::now();
      const int code = program.empty() ? velmora::bench::RunCli(args)
                                       : velmora::bench::RunProgram(program, args);
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      const double wire = LineSeconds(bus.WireBytes() - before);
      if (code != 0 || wire <= 0) {
        state.SkipWithError(("exit " + std::to_string(code) + " or nothing on the wire").c_str());
        return;
      }
      runs.ratios.push_back(elapsed / wire);
      runs.overMs.push_back(1000 * (elapsed - wire));
      runs.wireMs.push_back(1000 * wire);
      runs.elapsed.push_back(elapsed);
    }
  }
  runs.Report(state);
  if (program.empty()) ReportFloor(state, bus, args, runs);
}

// The floor of one command (see the top): its frames, traced once, replayed g_runs times
// after a do-nothing process each.
void ReportFloor(benchmark::State& state, velmora::sim::SimBus& bus, std::vector<std::string> args,
                 const Runs& runs) {
  const std::string trace = "/tmp/velmora-bench-trace-" + std::to_string(::getpid());
  args.insert(args.begin(), {"--trace", trace});
  const bool traced = velmora::bench::RunCli(args) == 0;
  const std::vector<Exchange> exchanges = traced ? ReadTrace(trace) : std::vector<Exchange>{};
  std::remove(trace.c_str());
  if (exchanges.empty()) return;
  std::vector<double> floor;
  for (int i = 0; i < g_runs; ++i) {
    const auto start = Clock::now();
    if (velmora::bench::RunProgram("/bin/true", {}) != 0 || !Replay(bus.SlavePath(), exchanges))
      return;
    floor.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["floor_ms"] = 1000 * Runs::Median(floor);
  state.counters["ratio_floor"] = Runs::Median(runs.elapsed) / Runs::Median(floor);
}

void BM_Command(benchmark::State& state, std::vector<std::string> command) {
  std::vector<std::string> args{"--port", "PORT"};
  args.insert(args.end(), command.begin(), command.end());
  RunAgainstSim(state, args);
}

// The same 32 exchanges as `param dump 1`, by the pyserial client.
void BM_PythonPeerParamDump(benchmark::State& state) {
  if (::access(VELMORA_PEER_PYTHON, X_OK) != 0) {
    state.SkipWithError("no " VELMORA_PEER_PYTHON " (scripts/install-deps installs python3-serial)");
    return;
  }
  RunAgainstSim(state, {VELMORA_PEER_SCRIPT, "PORT", "1"}, VELMORA_PEER_PYTHON);
}

// The process alone: start, parse, print, exit, without a port.
// Beside it, a process that does nothing (/bin/true), interleaved: what any program pays here.
void BM_ProcessStart(benchmark::State& state) {
  std::vector<double> ms;
  std::vector<double> trueMs;
  const auto timed = [](const auto& run) {
    const auto start = Clock::now();
    const bool ok = run() == 0;
    return ok ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : -1.0;
  };
  for (auto _ : state) {
    for (int i = 0; i < g_runs; ++i) {
      const double cli = timed([] { return velmora::bench::RunCli({"crc", "01"}); });
      const double none = timed([] { return velmora::bench::RunProgram("/bin/true", {}); });
      if (cli < 0 || none < 0) {
        state.SkipWithError("velmora-cli crc or /bin/true failed");
        return;
      }
      ms.push_back(cli);
      trueMs.push_back(none);
    }
  }
  state.counters["start_ms"] = Runs::Median(ms);
  state.counters["bin_true_ms"] = Runs::Median(trueMs);
}

const bool g_registered = [] {
  struct Entry {
    const char* name;
    std::vector<std::string> args;
  };
  const Entry commands[] = {
      {"scan", {"scan"}},
      {"info", {"info", "1"}},
      {"param_get", {"param", "get", "1", "5"}},
      {"param_dump", {"param", "dump", "1"}},
      {"motor_dump", {"motor", "dump", "1"}},
      {"io_show", {"io", "show", "1"}},
      {"io_dump", {"io", "dump", "1"}},
      {"table_show", {"table", "show", "1"}},
      {"table_dump", {"table", "dump", "1"}},
      {"status", {"status", "1"}},
  };
  benchmark::RegisterBenchmark("BM_ProcessStart", BM_ProcessStart)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  for (const Entry& e : commands)
    benchmark::RegisterBenchmark((std::string("BM_Cli/") + e.name).c_str(), BM_Command, e.args)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PythonPeer/param_dump", BM_PythonPeerParamDump)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      g_runs = std::clamp(std::atoi(argv[i] + 7), 1, 1000);
      for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
      --argc;
      --i;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
