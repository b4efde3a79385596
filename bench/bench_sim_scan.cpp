// A bus scan and a 32-parameter read against the simulator paced at 115200 baud, each reported
// as a ratio to the wire time of the very frames exchanged (10 bits a byte). Target: <= 1.10.
// Argument 1 runs the same through ser2net in raw mode on loopback (tcp://127.0.0.1:PORT in
// front of the simulator's pseudo-terminal). Target: <= 1.15.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_paced.h"
#include "bench/bench_ser2net.h"
#include "sim/SimBus.h"
#include "core/drive/BusScan.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/link/FrameCodec.h"
#include "core/link/Link.h"

namespace {

using velmora::bench::EncodedLength;
using velmora::bench::LineSeconds;
using velmora::bench::PacedBus;

// Elapsed time against the wire floor, per run: the median run sets "ratio", so one run stalled
// by a busy machine does not set the figure; the mean is reported beside it.
class RatioLog {
 public:
  void Add(double elapsed, double floor) {
    m_measured += elapsed;
    m_floor += floor;
    m_ratios.push_back(elapsed / floor);
  }
  void Report(benchmark::State& state) {
    if (m_ratios.empty()) return;
    std::sort(m_ratios.begin(), m_ratios.end());
    const std::size_t mid = m_ratios.size() / 2;
    state.counters["ratio"] = m_ratios.size() % 2 ? m_ratios[mid]
                                                  : (m_ratios[mid - 1] + m_ratios[mid]) / 2;
    state.counters["ratio_mean"] = m_measured / m_floor;
    state.counters["floor_ms"] = 1000 * m_floor / static_cast<double>(m_ratios.size());
  }

 private:
  double m_measured = 0;
  double m_floor = 0;
  std::vector<double> m_ratios;
};

using Clock = std::chrono::steady_clock;

// The paced simulator with the link open on its pty (via 0) or through ser2net raw (via 1).
struct Line {
  explicit Line(int via) {
    if (via == 0) {
      paced = std::make_unique<PacedBus>(std::vector<int>{1, 2, 3});
      return;
    }
    paced = std::make_unique<PacedBus>(
        std::vector<int>{1, 2, 3},
        [this](const std::string& pty) {
          server = std::make_unique<velmora::bench::Ser2netRaw>(pty);
          return server->Url();
        },
        "ser2net (raw) did not start or the link did not connect");
  }
  ~Line() {
    paced.reset();  // the link closes before its server goes
    server.reset();
  }
  std::unique_ptr<velmora::bench::Ser2netRaw> server;
  std::unique_ptr<PacedBus> paced;
};

void BM_PacedBusScan(benchmark::State& state) {
  Line line(static_cast<int>(state.range(0)));
  if (!line.paced->Ok()) {
    state.SkipWithError(line.paced->Error().c_str());
    return;
  }
  RatioLog ratios;
  for (auto _ : state) {
    velmora::DriveRecordTable table{};
    const auto start = Clock::now();
    velmora::BusScan scan(line.paced->link, table);
    const auto result = scan.Run();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (result != velmora::BusScan::Outcome::Found || velmora::CountPresentDrives(table) != 3) {
      state.SkipWithError("scan did not find the three drives");
      return;
    }
    state.SetIterationTime(elapsed);
    double iterationFloor = 0;
    // The floor: every probe's request and reply frame as they went over the line.
    for (int id = 1; id <= 99; ++id) {
      const velmora::DriveRecord& r = table[id];
      const std::uint8_t reply[6] = {0,
                                     static_cast<std::uint8_t>(r.driveType),
                                     static_cast<std::uint8_t>(r.mainVer),
                                     static_cast<std::uint8_t>(r.subVer1),
                                     static_cast<std::uint8_t>(r.subVer2),
                                     static_cast<std::uint8_t>(r.motor)};
      const auto uid = static_cast<std::uint8_t>(id);
      iterationFloor += LineSeconds(EncodedLength(0, nullptr, uid, velmora::cmd::GetSlaveInfo) +
                                    EncodedLength(6, reply, uid, velmora::cmd::GetSlaveInfo));
    }
    ratios.Add(elapsed, iterationFloor);
  }
  ratios.Report(state);
}
BENCHMARK(BM_PacedBusScan)->ArgName("via_ser2net")->Arg(0)->Arg(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PacedParameterRead(benchmark::State& state) {
  Line line(static_cast<int>(state.range(0)));
  if (!line.paced->Ok()) {
    state.SkipWithError(line.paced->Error().c_str());
    return;
  }
  RatioLog ratios;
  for (auto _ : state) {
    std::int32_t values[32] = {};
    const auto start = Clock::now();
    for (int n = 0; n < 32; ++n) {
      const auto r = velmora::Darvix_GetParameter(line.paced->link, 1, static_cast<std::uint8_t>(n));
      values[n] = r.value;
      if (r.result != 1) {
        state.SkipWithError("a parameter read failed");
        return;
      }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    double iterationFloor = 0;
    for (int n = 0; n < 32; ++n) {
      const std::uint8_t request[1] = {static_cast<std::uint8_t>(n)};
      const auto v = static_cast<std::uint32_t>(values[n]);
      const std::uint8_t reply[5] = {0, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                     static_cast<std::uint8_t>(v >> 16),
                                     static_cast<std::uint8_t>(v >> 24)};
      iterationFloor += LineSeconds(EncodedLength(1, request, 1, velmora::cmd::GetParameter) +
                                    EncodedLength(5, reply, 1, velmora::cmd::GetParameter));
    }
    ratios.Add(elapsed, iterationFloor);
  }
  ratios.Report(state);
}
BENCHMARK(BM_PacedParameterRead)->ArgName("via_ser2net")->Arg(0)->Arg(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
