// Two links on two pseudo-terminals driven at once from two threads, next to one link alone:
// each link owns its port, its reading and its state, so the second bus should cost the first
// nothing. The drives answer after a fixed turnaround (as a drive on a real line does), so the
// figure is the links' own overhead and not the share of two loaded cores.
// Reported: transactions per second of one link alone and of each of the two, and the smaller
// ratio (target: at least 0.9).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "bench/bench_link_pty.h"
#include "core/drive/DriveOps.h"
#include "core/link/Link.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr int kTransactions = 1000;
constexpr std::chrono::microseconds kTurnaround{500};

// Transactions per second of kTransactions slave-info reads on `link`; 0 on a failure.
double Rate(Link& link) {
  const auto t0 = Clock::now();
  for (int i = 0; i < kTransactions; ++i)
    if (Darvix_GetSlaveInfo(link, 3).result != 1) return 0;
  return kTransactions / std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_TwoLinksInParallel(benchmark::State& state) {
  const auto reply = bench::FrameBytes({0x00, 1, 2, 0, 5, 7}, 3, 18);
  bench::PtyDrive driveA(reply, kTurnaround);
  bench::PtyDrive driveB(reply, kTurnaround);
  Link a;
  Link b;
  if (a.Open(driveA.Path(), 115200) != 1 || b.Open(driveB.Path(), 115200) != 1) {
    state.SkipWithError("cannot open the pseudo-terminals");
    return;
  }
  double alone = 0, rateA = 0, rateB = 0;
  for (auto _ : state) {
    alone = Rate(a);
    std::thread tb([&] { rateB = Rate(b); });
    rateA = Rate(a);
    tb.join();
    if (alone == 0 || rateA == 0 || rateB == 0) {
      state.SkipWithError("a transaction failed");
      break;
    }
  }
  state.counters["alone_per_s"] = alone;
  state.counters["a_per_s"] = rateA;
  state.counters["b_per_s"] = rateB;
  state.counters["ratio"] = alone > 0 ? std::min(rateA, rateB) / alone : 0;
  state.counters["target_ratio"] = 0.9;
}
BENCHMARK(BM_TwoLinksInParallel)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
