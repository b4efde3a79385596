// CPU and memory of the live plot while it draws 20 samples a second of a drive that moves
// back and forth (the readings go into the status history as a polling window's would).
//
// BM_LivePlotPerSample feeds 1200 samples (60 s of polling) at an accelerated pace, each one
// taken and drawn at once (the event loop runs until the plots are painted), after the
// history and the plot have filled; the floor is the same loop without the window. The window
// draws at most 1 / RedrawPeriod() times a second (10 up to a 30 s window, 5 above), so its CPU
// per sample-and-drawing times that rate bounds its share of one core at the real rate (times
// 20: the share if it drew every sample). Resident memory
// after the fill and at the end shows that nothing grows once the ring is full.
//
// BM_LivePlotRealTime runs the plot for --seconds=N (default 60) of wall time with a timer that
// feeds a sample every 50 ms, and reports the process's CPU share against the same feeding
// timer without the window.
//
// Target: under 5 % of one core; resident memory at the end / after the fill about 1.

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/drive/DriveState.h"
#include "core/motion/StatusHistory.h"
#include "gui/app/AppSession.h"
#include "gui/motion/LivePlot.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

int g_realTimeSeconds = 60;

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Sample k of a drive that moves 20000 pulses out and back every 4 s: 0.5 s ramps, a cruise,
// 1 s at rest in position; the error peaks during the ramps.
StatusSample MovingSample(Clock::time_point t0, long k) {
  StatusSample s;
  s.time = t0 + std::chrono::milliseconds(50 * k);
  const double phase = std::fmod(static_cast<double>(k) * 0.05, 4.0);
  const double direction = (k / 80) % 2 == 0 ? 1 : -1;
  double velocity = 0;
  if (phase < 0.5) velocity = phase / 0.5;
  else if (phase < 2.5) velocity = 1;
  else if (phase < 3.0) velocity = (3.0 - phase) / 0.5;
  s.actualVel = static_cast<std::int32_t>(direction * 8000 * velocity);
  const bool ramping = phase < 0.5 || (phase >= 2.5 && phase < 3.0);
  s.posError = ramping ? static_cast<std::int32_t>(direction * 40 * std::sin(phase * 6.28)) : 0;
  s.commandPos = static_cast<std::int32_t>(1000 * k % 20000);
  s.actualPos = s.commandPos - s.posError;
  constexpr std::uint32_t kServoOn = 1u << 19, kInPosition = 1u << 18;
  s.statusWord = kServoOn | (phase >= 3.0 ? kInPosition : 0u);
  return s;
}

void DrainEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// CPU per fed sample: record it, let the plot take it, run the loop that paints.
double CpuPerSample(LivePlot* plot, Clock::time_point t0, long& k, int samples) {
  const double cpu0 = CpuSeconds();
  for (int i = 0; i < samples; ++i, ++k) {
    Session().DriveLink().History().Record(1, MovingSample(t0, k), PollOrigin::Window);
    if (plot) {
      plot->OnTimer();
      plot->DrawNow();
    }
    DrainEvents();
  }
  return (CpuSeconds() - cpu0) / samples;
}

void BM_LivePlotPerSample(benchmark::State& state) {
  const int span = static_cast<int>(state.range(0));
  ResetAllStores();
  Session().DriveTable[1].driveType = 1;
  const Clock::time_point t0 = Clock::now();
  long k = 0;
  double perSample = 0, floor = 0, rssFill = 0, rssEnd = 0, drawingsPerSecond = 0;
  for (auto _ : state) {
    floor = CpuPerSample(nullptr, t0, k, 1200);
    auto* plot = new LivePlot(1);
    plot->SetSpanSeconds(span);
    plot->show();
    // Fill the history's ring (and the plot's 60 s) before measuring.
    CpuPerSample(plot, t0, k, static_cast<int>(kStatusHistoryCapacity));
    rssFill = ResidentMegabytes();
    perSample = CpuPerSample(plot, t0, k, 1200);
    rssEnd = ResidentMegabytes();
    drawingsPerSecond = 1000.0 / static_cast<double>(plot->RedrawPeriod().count());
    if (plot->VisibleSamples() < span * 20 - 1) state.SkipWithError("the plot lost samples");
    delete plot;
  }
  state.counters["cpu_percent"] = 100.0 * drawingsPerSecond * perSample;
  state.counters["drawings_per_s"] = drawingsPerSecond;
  state.counters["cpu_percent_drawing_every_sample"] = 100.0 * 20 * perSample;
  state.counters["floor_percent"] = 100.0 * 20 * floor;
  state.counters["ms_per_drawing"] = 1000.0 * perSample;
  state.counters["rss_fill_mb"] = rssFill;
  state.counters["rss_end_mb"] = rssEnd;
  state.counters["rss_end_over_fill"] = rssEnd / rssFill;
  state.counters["target_percent"] = 5;
}
BENCHMARK(BM_LivePlotPerSample)->Arg(10)->Arg(60)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// CPU share of the process while the event loop runs for `ms`, a timer feeding drive 1 every
// 50 ms as a polling window would.
double FedLoopShare(int ms, Clock::time_point t0, long& k) {
  QEventLoop loop;
  QTimer feed;
  feed.setTimerType(Qt::PreciseTimer);
  QObject::connect(&feed, &QTimer::timeout, [&] {
    Session().DriveLink().History().Record(1, MovingSample(t0, k++), PollOrigin::Window);
  });
  feed.start(50);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  QElapsedTimer wall;
  const double cpu0 = CpuSeconds();
  wall.start();
  loop.exec();
  return (CpuSeconds() - cpu0) / (static_cast<double>(wall.nsecsElapsed()) * 1e-9);
}

void BM_LivePlotRealTime(benchmark::State& state) {
  ResetAllStores();
  Session().DriveTable[1].driveType = 1;
  const Clock::time_point t0 = Clock::now();
  long k = 0;
  double share = 0, floor = 0, rssStart = 0, rssEnd = 0;
  for (auto _ : state) {
    floor = FedLoopShare(5000, t0, k);
    auto* plot = new LivePlot(1);
    plot->show();
    FedLoopShare(1000, t0, k);
    rssStart = ResidentMegabytes();
    share = FedLoopShare(g_realTimeSeconds * 1000, t0, k);
    rssEnd = ResidentMegabytes();
    delete plot;
  }
  state.counters["cpu_percent"] = 100.0 * share;
  state.counters["floor_percent"] = 100.0 * floor;
  state.counters["seconds"] = g_realTimeSeconds;
  state.counters["rss_end_over_start"] = rssEnd / rssStart;
  state.counters["target_percent"] = 5;
}
BENCHMARK(BM_LivePlotRealTime)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // --seconds=N shortens (or lengthens) the real-time run; 1 ... 3600.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) != 0) continue;
    const long seconds = std::strtol(argv[i] + 10, nullptr, 10);
    if (seconds < 1 || seconds > 3600) {
      std::fprintf(stderr, "bench_plot: --seconds takes 1 ... 3600\n");
      return 2;
    }
    g_realTimeSeconds = static_cast<int>(seconds);
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    --i;
  }
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
