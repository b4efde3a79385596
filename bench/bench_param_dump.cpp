// The 32-parameter read against the simulator paced at 115200 baud, as a ratio to the wire time
// of its 32 transactions (every request and reply frame as encoded, 10 bits a byte).
// Target: the reading part at most 1.10 x the wire time, plus the 20 settling ticks.
//
// How the settling ticks are counted: the window's sweep spends its first 20 ticks waiting
// without sending (the dialog's 1 ms timer period each; the CLI passes them at once). They
// are timed separately and reported as settle_ms; "ratio" is the reading time (first request
// to last reply) over the wire floor, and "ratio_with_settle" is the whole sweep over
// (floor + 20 x 1 ms), the allowance the target grants.
//
// BM_ParamDumpCli runs `velmora-cli --port PTY param dump 1` end to end in this process (port
// open, 32 reads, file text to stdout): "ratio" is its elapsed time over the wire floor, with
// nothing taken off (the CLI has no settling ticks). "sweep_over_bare_ops" compares
// the reading part with the same 32 Darvix_GetParameter calls made without the sweep.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "sim/SimBus.h"
#include "bench/bench_cli.h"
#include "bench/bench_paced.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/link/FrameCodec.h"
#include "core/link/Link.h"
#include "core/params/DriveSettings.h"
#include "core/params/ParamReadSweep.h"

namespace {

using velmora::bench::EncodedLength;
using velmora::bench::LineSeconds;

using Clock = std::chrono::steady_clock;
constexpr int kBaud = velmora::bench::kPacedBaud;
constexpr auto kTimerPeriod = std::chrono::milliseconds(1);
constexpr double kSettleAllowance = velmora::ParamReadSweep::kSettlingTicks * 1e-3;

// Frames of drive 1.
std::size_t FrameBytes(std::size_t length, const std::uint8_t* payload, std::uint8_t command) {
  return EncodedLength(length, payload, 1, command);
}

// Wire time of reading parameters 0 ... 31 of drive 1 whose values are `value(n)`.
template <typename Value>
double WireSeconds(Value value) {
  std::size_t bytes = 0;
  for (int n = 0; n < velmora::kParameterCount; ++n) {
    const std::uint8_t request[1] = {static_cast<std::uint8_t>(n)};
    const auto v = static_cast<std::uint32_t>(value(n));
    const std::uint8_t reply[5] = {0xE0, static_cast<std::uint8_t>(v),
                                   static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16),
                                   static_cast<std::uint8_t>(v >> 24)};
    bytes += FrameBytes(1, request, velmora::cmd::GetParameter) +
             FrameBytes(5, reply, velmora::cmd::GetParameter);
  }
  return LineSeconds(bytes);
}

velmora::sim::SimOptions PacedOptions() {
  velmora::sim::SimOptions o;
  o.drives = {1};
  o.baud = kBaud;
  return o;
}

void BM_ParamReadSweep(benchmark::State& state) {
  velmora::sim::SimBus bus(PacedOptions());
  velmora::DriveSettingsRecord settings;
  velmora::Link link;
  std::string error;
  if (!bus.Start(&error) || link.Open(bus.SlavePath(), kBaud) != 1) {
    state.SkipWithError(("simulator: " + error).c_str());
    return;
  }
  double reading = 0, settling = 0, floor = 0, raw = 0;
  for (auto _ : state) {
    // The same 32 requests as bare operations, for the sweep's own share of the time.
    const auto rawStart = Clock::now();
    for (int n = 0; n < velmora::kParameterCount; ++n) {
      velmora::Darvix_GetParameter(link, 1, static_cast<std::uint8_t>(n));
    }
    raw += std::chrono::duration<double>(Clock::now() - rawStart).count();

    velmora::ParamReadSweep sweep(link, 1, settings);
    const auto start = Clock::now();
    while (sweep.Settling()) {
      std::this_thread::sleep_for(kTimerPeriod);
      sweep.Tick();
    }
    const auto settled = Clock::now();
    while (!sweep.Finished()) sweep.Tick();
    const auto end = Clock::now();
    if (sweep.readResult() != 1) {
      state.SkipWithError("the read sweep failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    settling += std::chrono::duration<double>(settled - start).count();
    reading += std::chrono::duration<double>(end - settled).count();
    floor += WireSeconds([&settings](int n) { return velmora::ReadParameterValue(settings, n); });
  }
  link.Close();
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = reading / floor;
  state.counters["ratio_with_settle"] = (reading + settling) / (floor + kSettleAllowance * iterations);
  state.counters["floor_ms"] = 1000 * floor / iterations;
  state.counters["sweep_over_bare_ops"] = reading / raw;
  state.counters["settle_ms"] = 1000 * settling / iterations;
}
BENCHMARK(BM_ParamReadSweep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Runs the CLI with stdout and stderr sent to /dev/null; its exit status.
void BM_ParamDumpCli(benchmark::State& state) {
  velmora::sim::SimBus bus(PacedOptions());
  std::string error;
  if (!bus.Start(&error)) {
    state.SkipWithError(("simulator: " + error).c_str());
    return;
  }
  // The simulator's defaults are what the CLI reads.
  const auto drive = bus.Drive(1);
  const double wire = WireSeconds([&drive](int n) { return drive->params[n]; });
  double measured = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const int code = velmora::bench::RunCli({"--port", bus.SlavePath(), "param", "dump", "1"});
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (code != 0) {
      state.SkipWithError("velmora-cli param dump failed");
      break;
    }
    state.SetIterationTime(elapsed);
    measured += elapsed;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = measured / iterations / wire;
  state.counters["floor_ms"] = 1000 * wire;
}
BENCHMARK(BM_ParamDumpCli)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
