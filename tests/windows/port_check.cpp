// Checks of the Win32 serial code on a COM port served by the simulator, run under wine by
// run-wine-tests.sh:
//   port_check close PORT    a close during a pending wait returns at once and leaves no
//                            receive thread behind, twenty times over
//   port_check hangup PORT   waits on a drive that never answers with the line up (the
//                            process stays near idle), then prints READY and waits again;
//                            the simulator is killed meanwhile: the wait times out, the
//                            receive thread ends and the process stays idle while it does
// Exit 0 when the check holds, 1 otherwise (the reason on stderr).
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/drive/DriveOps.h"
#include "core/link/Link.h"
#include "tests/common/OpsOut.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

// The one link every check opens and closes in turn.
Link link;

int ThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  CloseHandle(snapshot);
  return count;
}

// Waits up to `limit` for the process to run `count` threads.
bool WaitForThreadCount(int count, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    if (ThreadCount() == count) return true;
    if (Clock::now() >= end) return false;
    Sleep(10);
  }
}

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

int Fail(const std::string& reason) {
  std::fprintf(stderr, "port_check: %s\n", reason.c_str());
  return 1;
}

bool ScanOne() {
  std::int32_t type = 0, mainVer = 0, sub1 = 0, sub2 = 0, motor = 0;
  return Darvix_GetSlaveInfo(link, 3, type, mainVer, sub1, sub2, motor) == 1;
}

int CheckClose(const std::string& port) {
  const int before = ThreadCount();
  double slowest = 0;
  for (int round = 0; round < 20; ++round) {
    if (link.Open(port, 115200) != 1) return Fail("cannot open " + port);
    // A reply proves the receive thread runs; it is back in its wait right after.
    if (!ScanOne()) return Fail("no reply before the close");
    const auto start = Clock::now();
    link.Close();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (took > slowest) slowest = took;
    if (link.PortOpen() != 0) return Fail("port still open after the close");
    if (!WaitForThreadCount(before, std::chrono::seconds(5)))
      return Fail("a receive thread outlived the close: " + std::to_string(ThreadCount()) +
                  " threads, " + std::to_string(before) + " before");
  }
  std::printf("close during a wait: 20 rounds, slowest close %.1f ms, %d threads after\n",
              slowest * 1000, ThreadCount());
  // Joined means ended; a close that hung would never have come back. A generous bound still
  // tells a cancelled wait from one that ran into some time-out.
  if (slowest > 1.0) return Fail("a close took " + std::to_string(slowest) + " s");
  return 0;
}

int CheckHangup(const std::string& port) {
  const int before = ThreadCount();
  if (link.Open(port, 115200) != 1) return Fail("cannot open " + port);
  if (!ScanOne()) return Fail("no reply before the hang-up");
  const int running = ThreadCount();
  // Drive 50 is not on the bus: nothing answers a parameter read.
  std::int32_t value = 0;
  double cpuStart = ProcessCpuSeconds();
  auto start = Clock::now();
  if (Darvix_GetParameter(link, 50, 1, value) != 0) return Fail("drive 50 answered");
  const double idleWall = std::chrono::duration<double>(Clock::now() - start).count();
  const double idleCpu = ProcessCpuSeconds() - cpuStart;
  std::printf("wait with the line up: time-out after %.0f ms, CPU %.0f ms (%.1f %%)\n",
              idleWall * 1000, idleCpu * 1000, 100 * idleCpu / idleWall);
  if (idleCpu > 0.25 * idleWall) return Fail("the process kept busy while waiting");

  std::printf("READY\n");
  std::fflush(stdout);
  cpuStart = ProcessCpuSeconds();
  start = Clock::now();
  // The line goes during this wait.
  const int result = Darvix_GetParameter(link, 50, 1, value);
  if (result != 0) return Fail("the wait ended with " + std::to_string(result) + ", not a time-out");
  if (!WaitForThreadCount(running - 1, std::chrono::seconds(5)))
    return Fail("the receive thread still runs after the hang-up (" +
                std::to_string(ThreadCount()) + " threads)");
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = ProcessCpuSeconds() - cpuStart;
  std::printf("hang-up during a wait: time-out after %.0f ms, CPU %.0f ms (%.1f %%)\n",
              wall * 1000, cpu * 1000, 100 * cpu / wall);
  link.Close();
  if (!WaitForThreadCount(before, std::chrono::seconds(5))) return Fail("threads left after close");
  // A receive loop that spun on the dead line would use a core for the whole wait.
  if (cpu > 0.25 * wall) return Fail("the process kept busy while the line was gone");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: port_check close|hangup PORT");
  const std::string mode = argv[1];
  if (mode == "close") return CheckClose(argv[2]);
  if (mode == "hangup") return CheckHangup(argv[2]);
  return Fail("unknown check " + mode);
}
