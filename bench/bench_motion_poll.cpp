// The motion windows' status poll (one Darvix_GetAllStatus) against the simulator paced at
// 115200 baud, as a ratio to the wire time of its request and reply frames (10 bits a byte).
// Target: <= 1.10.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_paced.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/link/FrameCodec.h"
#include "core/link/Link.h"
#include "core/motion/StatusPoll.h"
#include "sim/SimBus.h"

namespace {

using velmora::bench::EncodedLength;
using velmora::bench::LineSeconds;

using Clock = std::chrono::steady_clock;
constexpr int kBaud = velmora::bench::kPacedBaud;

void BM_PacedStatusPoll(benchmark::State& state) {
  velmora::sim::SimOptions options;
  options.drives = {1};
  options.baud = kBaud;
  velmora::sim::SimBus bus(options);
  velmora::Link link;
  std::string error;
  if (!bus.Start(&error) || link.Open(bus.SlavePath(), kBaud) != 1) {
    state.SkipWithError(("simulator: " + error).c_str());
    return;
  }
  std::vector<double> ratios;
  for (auto _ : state) {
    velmora::AxisStatus status;
    const auto start = Clock::now();
    const int result = velmora::PollAxisStatus(link, 1, status);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (result != 1) {
      state.SkipWithError("the status poll failed");
      break;
    }
    state.SetIterationTime(elapsed);
    // The floor: this request and the reply the drive sent, byte for byte as encoded.
    const std::uint8_t request[1] = {0xFF};
    const velmora::Reply& reply = link.LastReply();
    const double floor =
        LineSeconds(EncodedLength(1, request, 1, velmora::cmd::GetAllStatus) +
                    EncodedLength(reply.length, reply.payload.data(), 1,
                                  velmora::cmd::GetAllStatus));
    ratios.push_back(elapsed / floor);
    state.counters["floor_ms"] = 1000 * floor;
  }
  link.Close();
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio"] = ratios[ratios.size() / 2];
  state.counters["target_ratio"] = 1.10;
}
BENCHMARK(BM_PacedStatusPoll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
