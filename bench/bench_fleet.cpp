// `velmora-cli backup` of 8 drives end to end against the simulator paced at 115200 baud, as
// a ratio to the wire time of all its transactions (every request and reply frame as the
// simulator served them, stuffing included, 10 bits a byte). Target: at most 1.10.
// Process start-up, the bus scan, port opening and the file writes stay in the measured time.
//
// Each drive holds 32 table items, so a drive is 1 + 32 + 131 + 26 + 1 + 32 requests; the
// scan adds 99. backup_over_bare_ops (in-process FleetBackup against the same requests made as
// bare operations) shows the share of the step machines and the files.
//
// BM_FleetUnderFaults: backup, diff and restore of the same drives with dropped and corrupted
// replies (--runs=N of each, default 100), counted complete and right, timed against their
// fault-free median.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_cli.h"
#include "bench/bench_paced.h"
#include "core/drive/DriveOps.h"
#include "core/fleet/FleetBackup.h"
#include "core/link/Link.h"
#include "core/table/PosTable.h"
#include "sim/SimBus.h"
#include "tests/common/OpsOut.h"

namespace {

using velmora::bench::LineSeconds;

using velmora::bench::RunCli;

using Clock = std::chrono::steady_clock;
constexpr int kBaud = velmora::bench::kPacedBaud;
constexpr int kTableItems = 32;
const std::vector<int> kDrives = {1, 2, 3, 4, 5, 6, 7, 8};
// Seed of the simulator's fault generator (--seed=N).
std::uint32_t g_seed = 1;

struct PacedFleet {
  velmora::sim::SimBus bus{[] {
    velmora::sim::SimOptions o;
    o.drives = kDrives;
    o.baud = kBaud;
    o.seed = g_seed;
    return o;
  }()};
  std::filesystem::path folder;

  velmora::Link link;

  bool Start(std::string& error) {
    if (!bus.Start(&error)) return false;
    if (link.Open(bus.SlavePath(), kBaud) != 1) {
      error = "cannot open the simulator's port";
      return false;
    }
    for (const int id : kDrives) {
      for (int i = 0; i < kTableItems; ++i) {
        velmora::PosTableItem item{};
        item.cmd = static_cast<std::uint16_t>(i % 6);
        item.pos = 1000 * i - id;
        item.accel = 50;
        item.decel = 60;
        if (velmora::Darvix_SetPosTableItem(link, static_cast<std::uint8_t>(id),
                                            static_cast<std::uint16_t>(i),
                                            reinterpret_cast<const std::uint8_t*>(&item)) != 1) {
          error = "cannot fill the tables";
          return false;
        }
      }
    }
    link.Close();
    folder = std::filesystem::temp_directory_path() /
             ("velmora-bench-fleet-" + std::to_string(getpid()));
    return true;
  }
  ~PacedFleet() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

void BM_FleetBackupCli(benchmark::State& state) {
  PacedFleet paced;
  std::string error;
  if (!paced.Start(error)) {
    state.SkipWithError(("simulator: " + error).c_str());
    return;
  }
  double measured = 0;
  double wire = 0;
  for (auto _ : state) {
    const std::size_t before = paced.bus.WireBytes();
    const auto start = Clock::now();
    const int code = RunCli({"--port", paced.bus.SlavePath(), "backup", paced.folder.string()});
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (code != 0) {
      state.SkipWithError("velmora-cli backup failed");
      break;
    }
    state.SetIterationTime(elapsed);
    measured += elapsed;
    wire += LineSeconds(paced.bus.WireBytes() - before);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = measured / wire;
  state.counters["floor_ms"] = 1000 * wire / iterations;
}
BENCHMARK(BM_FleetBackupCli)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Four buses of 8 drives backed up by one `velmora-cli` with four --port, each bus on its own
// paced simulator: the time over the wire time of the longest bus (the buses run at once, so
// the sum of the four would be the time one after another). Target: at most 1.10.
void BM_FleetBackupFourBuses(benchmark::State& state) {
  std::vector<std::unique_ptr<PacedFleet>> buses;
  std::vector<std::string> args;
  std::string error;
  for (int i = 0; i < 4; ++i) {
    buses.push_back(std::make_unique<PacedFleet>());
    if (!buses.back()->Start(error)) {
      state.SkipWithError(("simulator: " + error).c_str());
      return;
    }
    args.insert(args.end(), {"--port", buses.back()->bus.SlavePath()});
  }
  const std::string folder = buses.front()->folder.string();
  args.insert(args.end(), {"backup", folder});
  double measured = 0, longest = 0, sum = 0;
  for (auto _ : state) {
    std::vector<std::size_t> before;
    for (const auto& b : buses) before.push_back(b->bus.WireBytes());
    const auto start = Clock::now();
    const int code = RunCli(args);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (code != 0) {
      state.SkipWithError("velmora-cli backup of four buses failed");
      break;
    }
    double most = 0;
    for (std::size_t i = 0; i < buses.size(); ++i) {
      const double wire = LineSeconds(buses[i]->bus.WireBytes() - before[i]);
      most = std::max(most, wire);
      sum += wire;
    }
    state.SetIterationTime(elapsed);
    measured += elapsed;
    longest += most;
  }
  state.counters["ratio"] = measured / longest;
  state.counters["longest_bus_ms"] = 1000 * longest / static_cast<double>(state.iterations());
  state.counters["one_after_another_ms"] = 1000 * sum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FleetBackupFourBuses)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// In process, without the scan: the step machines and file writes against the same requests
// sent as bare operations.
void BM_FleetBackupMachine(benchmark::State& state) {
  PacedFleet paced;
  std::string error;
  velmora::Link& link = paced.link;
  if (!paced.Start(error) || link.Open(paced.bus.SlavePath(), kBaud) != 1) {
    state.SkipWithError(("simulator: " + error).c_str());
    return;
  }
  double measured = 0, bare = 0, wire = 0;
  for (auto _ : state) {
    const std::size_t before = paced.bus.WireBytes();
    velmora::FleetBackup backup(link, paced.folder.string(), kDrives);
    const auto start = Clock::now();
    while (!backup.Finished()) backup.Tick();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (!backup.AllSaved()) {
      state.SkipWithError("the backup failed");
      break;
    }
    state.SetIterationTime(elapsed);
    measured += elapsed;
    wire += LineSeconds(paced.bus.WireBytes() - before);

    const auto bareStart = Clock::now();
    for (const int drive : kDrives) {
      const auto id = static_cast<std::uint8_t>(drive);
      std::int32_t a, b, c, d, e, value;
      velmora::Darvix_GetSlaveInfo(link, id, a, b, c, d, e);
      for (int n = 0; n < 32; ++n) velmora::Darvix_GetParameter(link, id, static_cast<std::uint8_t>(n), value);
      for (int n = 100; n <= 230; ++n) velmora::Darvix_GetParameter(link, id, static_cast<std::uint8_t>(n), value);
      std::uint8_t level;
      for (int t = 0; t < 26; ++t) velmora::Darvix_GetIOAssignMap(link, id, static_cast<std::uint8_t>(t), value, level);
      std::uint8_t flags[velmora::kPosTableItems];
      velmora::Darvix_GetPosTableMap(link, id, flags);
      std::uint8_t bytes[64];
      for (int i = 0; i < kTableItems; ++i)
        velmora::Darvix_GetPosTableItem(link, id, static_cast<std::uint16_t>(i), bytes);
    }
    bare += std::chrono::duration<double>(Clock::now() - bareStart).count();
  }
  link.Close();
  state.counters["ratio"] = measured / wire;
  state.counters["backup_over_bare_ops"] = measured / bare;
  state.counters["floor_ms"] = 1000 * wire / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FleetBackupMachine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Backup, diff and restore of the 8 drives with replies dropped or corrupted: how many of
// --runs=N (default 100) runs of each complete with the right data, and their median time over
// the fault-free median of the same run. Targets: at 1 % drop + 1 % corrupt every run completes
// at <= 1.25 x; at 5 % drop at least 95 of 100.
int g_faultRuns = 100;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_FleetUnderFaults(benchmark::State& state) {
  PacedFleet paced;
  std::string error;
  if (!paced.Start(error)) {
    state.SkipWithError(("simulator: " + error).c_str());
    return;
  }
  const double drop = static_cast<double>(state.range(0)) / 1000;
  const double corrupt = static_cast<double>(state.range(1)) / 1000;
  const std::string port = paced.bus.SlavePath();
  const std::string reference = (paced.folder / "reference").string();
  const std::string trial = (paced.folder / "trial").string();
  // Runs under faults write their call log and link counters to run.log; a run that fails or
  // ends with the wrong data keeps that log (and a backup's folder) in a folder of its own that
  // outlives the benchmark, so that it can be looked into.
  const std::string runLog = (paced.folder / "run.log").string();
  const std::filesystem::path kept = std::filesystem::temp_directory_path() /
                                     ("velmora-bench-fleet-kept-" + std::to_string(getpid()));
  auto timed = [&runLog](std::vector<std::string> args, int& code) {
    args.insert(args.begin(), {"--log", "--stats"});
    const auto start = Clock::now();
    code = RunCli(args, runLog);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  // Checks run on a clean line, so that only the command under test meets the faults.
  const std::string checkLog = (paced.folder / "check.log").string();
  auto clean = [&](const std::vector<std::string>& args) {
    paced.bus.SetFaults(0, 0, 0);
    const int code = RunCli(args, checkLog);
    paced.bus.SetFaults(drop, corrupt, 0);
    return code;
  };

  struct Op {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> check;  // exit 0 when the data is right
    std::vector<double> cleanTimes, faultTimes;
    int good = 0;
  };
  std::vector<Op> ops = {
      {"backup", {"--port", port, "backup", trial}, {"diff", trial, reference}, {}, {}, 0},
      {"diff", {"--port", port, "diff", reference, "bus"}, {}, {}, {}, 0},
      {"restore", {"--port", port, "restore", reference}, {"--port", port, "diff", reference, "bus"},
       {}, {}, 0},
  };
  // Keeps the failed run's log and backup, and puts the bus back to the reference on a clean
  // line when the run left it otherwise, so that the next run starts from the same drives.
  auto keep = [&](const std::string& name, int run) {
    const std::string stem = (kept / (name + "-" + std::to_string(run))).string();
    std::error_code ec;
    std::filesystem::create_directories(kept, ec);
    std::filesystem::copy_file(runLog, stem + ".log", ec);
    // What the check said (the differences, or why it could not read the bus).
    std::filesystem::copy_file(checkLog, stem + "-check.log", ec);
    if (name == "backup")
      std::filesystem::copy(trial, stem + "-folder", std::filesystem::copy_options::recursive, ec);
    const int busCheck = clean({"--port", port, "diff", reference, "bus"});
    std::filesystem::copy_file(checkLog, stem + "-bus.log", ec);
    const bool busRight = busCheck == 0;
    const bool mended = busRight || clean({"--port", port, "restore", reference}) == 0;
    std::fprintf(stderr, "  kept in %s.log; diff of the bus exit %d: the bus %s\n", stem.c_str(),
                 busCheck, busRight ? "still matches the reference"
                 : mended ? "differed from the reference and was restored on a clean line"
                          : "differs from the reference and could not be restored");
  };
  std::filesystem::create_directories(paced.folder);
  for (auto _ : state) {
    int code = RunCli({"--port", port, "backup", reference});
    if (code != 0) {
      state.SkipWithError("the fault-free backup failed");
      return;
    }
    for (Op& op : ops)
      for (int i = 0; i < 3; ++i) {
        op.cleanTimes.push_back(timed(op.args, code));
        if (code != 0) {
          state.SkipWithError((std::string("fault-free ") + op.name + " failed").c_str());
          return;
        }
      }
    paced.bus.SetFaults(drop, corrupt, 0);
    for (int run = 0; run < g_faultRuns; ++run) {
      // The floor is sampled again every 10 runs, so that a machine whose load changes during
      // a long run moves the floor with the times under faults instead of the ratio.
      if (run > 0 && run % 10 == 0)
        for (Op& op : ops) {
          paced.bus.SetFaults(0, 0, 0);
          const double t = timed(op.args, code);
          paced.bus.SetFaults(drop, corrupt, 0);
          std::fprintf(stderr, "%s fault-free: %.3f s, exit %d\n", op.name, t, code);
          if (code == 0) op.cleanTimes.push_back(t);
        }
      for (Op& op : ops) {
        const double t = timed(op.args, code);
        const bool right = code == 0 && (op.check.empty() || clean(op.check) == 0);
        // One line a run on stderr, so that a slow or failed run can be looked into.
        std::fprintf(stderr, "%s run %d: %.3f s, exit %d%s\n", op.name, run + 1, t, code,
                     code == 0 && !right ? ", wrong data" : "");
        if (!right) {
          keep(op.name, run + 1);
          continue;
        }
        ++op.good;
        op.faultTimes.push_back(t);
      }
    }
    paced.bus.SetFaults(0, 0, 0);
    state.SetIterationTime(1);
  }
  state.counters["runs"] = g_faultRuns;
  for (const Op& op : ops) {
    state.counters[std::string(op.name) + "_ok"] = op.good;
    state.counters[std::string(op.name) + "_ratio"] =
        Median(op.faultTimes) / Median(op.cleanTimes);
  }
}
// Arguments: drop and corrupt probabilities in thousandths.
BENCHMARK(BM_FleetUnderFaults)
    ->Args({10, 10})
    ->Args({50, 0})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // --runs=N sets the runs of each job under faults; 1 ... 1000. --seed=N the fault sequence.
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      const long runs = std::strtol(argv[i] + 7, nullptr, 10);
      if (runs < 1 || runs > 1000) {
        std::fprintf(stderr, "bench_fleet: --runs takes 1 ... 1000\n");
        return 2;
      }
      g_faultRuns = static_cast<int>(runs);
      continue;
    }
    // Runs split over several processes need a fault sequence each, or they repeat one.
    if (std::strncmp(argv[i], "--seed=", 7) == 0) {
      g_seed = static_cast<std::uint32_t>(std::strtoul(argv[i] + 7, nullptr, 10));
      continue;
    }
    rest.push_back(argv[i]);
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
