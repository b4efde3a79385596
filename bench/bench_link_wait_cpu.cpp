// CPU time spent by a transaction whose wait times out after 1 s, against a line that never
// answers. The whole process is measured (the waiting thread and any other).
// Target: at most 2 % of one core.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>

#include "bench/bench_link_pty.h"
#include "core/drive/DriveOps.h"
#include "core/link/Link.h"
#include "tests/common/OpsOut.h"

namespace {

using namespace velmora;

double CpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_TimedOutWaitCpu(benchmark::State& state) {
  bench::PtyDrive silent({});
  Link link;
  link.SetWaitUnitMilliseconds(2.0);
  if (link.Open(silent.Path(), 115200) != 1) {
    state.SkipWithError("cannot open the pseudo-terminal");
    return;
  }
  double cpu = 0, thread = 0, wall = 0;
  std::int32_t type, mainVer, sub1, sub2, motor;
  for (auto _ : state) {
    const double c0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double t0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto w0 = std::chrono::steady_clock::now();
    const int r = Darvix_GetSlaveInfo(link, 3, type, mainVer, sub1, sub2, motor);  // 500 units = 1 s
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    thread += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
    cpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
    if (r != 0) {
      state.SkipWithError("the silent line answered");
      break;
    }
  }
  link.Close();
  state.counters["wait_s"] = wall / static_cast<double>(state.iterations());
  state.counters["process_cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
  state.counters["waiting_thread_cpu_percent"] = wall > 0 ? 100.0 * thread / wall : 0;
  state.counters["target_percent"] = 2;
}
BENCHMARK(BM_TimedOutWaitCpu)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
