// CPU share of the moving test window while it idle-polls its drive every 50 ms (status reads,
// field updates and repaints included), measured over the whole tool process; the simulator
// runs as its own process so that its work is not counted. The floor is the same event loop
// without the window, measured in the same run. Target: under 2 % of one core.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <string>

#include "core/drive/DriveState.h"
#include "core/link/Link.h"
#include "core/params/DriveSettings.h"
#include "gui/app/AppSession.h"
#include "gui/motion/MoveTest.h"

namespace {

using namespace velmora;

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// velmora-sim with drive 1 as a child process; its first stdout line is the slave path.
class SimProcess {
 public:
  SimProcess() {
    int out[2];
    if (pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl(VELMORA_SIM_PATH, VELMORA_SIM_PATH, "--drives", "1", "--no-console",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n' && m_path.size() < 256) m_path += c;
    close(out[0]);
  }
  ~SimProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  const std::string& Path() const { return m_path; }

 private:
  pid_t m_pid = -1;
  std::string m_path;
};

// CPU share of the process while the event loop runs for `ms`.
double LoopShare(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  QElapsedTimer wall;
  const double cpu0 = CpuSeconds();
  wall.start();
  loop.exec();
  return (CpuSeconds() - cpu0) / (static_cast<double>(wall.nsecsElapsed()) * 1e-9);
}

void BM_MoveTestIdleCpu(benchmark::State& state) {
  SimProcess sim;
  ResetAllStores();
  Link& link = Session().DriveLink();
  if (sim.Path().empty() || link.Open(sim.Path(), 115200) != 1) {
    state.SkipWithError("simulator did not start");
    return;
  }
  Session().DriveTable[1].driveType = 1;
  ApplyParameterDefaults(Session().DriveSettings, 1);
  Session().TestDrive = 1;
  double window = 0, floor = 0;
  for (auto _ : state) {
    floor += LoopShare(1000);
    auto* test = new MoveTest;
    test->show();
    window += LoopShare(3000);
    if (!test->isVisible()) {
      state.SkipWithError("the window closed while polling");
      break;
    }
    test->close();
    QCoreApplication::processEvents();
  }
  link.Close();
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_percent"] = 100.0 * window / n;
  state.counters["floor_percent"] = 100.0 * floor / n;
  state.counters["target_percent"] = 2;
}
BENCHMARK(BM_MoveTestIdleCpu)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
