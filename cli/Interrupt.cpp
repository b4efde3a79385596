#include "cli/Interrupt.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iterator>
#include <thread>

namespace velmora::cli {

namespace {

// Several buses run their jobs on threads of their own, each with its guard, inside the
// main thread's guard: only the outermost one, on the main thread, changes the handlers.
std::atomic<int> g_depth{0};

}  // namespace

#ifdef _WIN32
namespace {

// The console calls the handler on a thread of its own.
std::atomic<int> g_signal{0};
// Set by the outermost guard's destructor: the command has stopped what it started.
HANDLE g_done = nullptr;

// Console events as the POSIX signals a script would expect from them.
int SignalOf(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT: return 2;          // SIGINT
    case CTRL_BREAK_EVENT: return 3;      // SIGQUIT
    case CTRL_CLOSE_EVENT: return 1;      // SIGHUP
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: return 15;  // SIGTERM
    default: return 0;
  }
}

BOOL WINAPI OnCtrl(DWORD type) {
  const int signal = SignalOf(type);
  if (signal == 0) return FALSE;
  int none = 0;
  g_signal.compare_exchange_strong(none, signal);
  // Windows ends the process as soon as this returns from a close, logoff or shutdown event
  // (and at the latest after about 5 s): give the command the time to stop its drives.
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    if (g_done != nullptr) WaitForSingleObject(g_done, 4500);
  }
  return TRUE;
}

}  // namespace

InterruptGuard::InterruptGuard() {
  if (g_depth.fetch_add(1) > 0) return;
  g_signal.store(0);
  if (g_done == nullptr) g_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_done != nullptr) ResetEvent(g_done);
  SetConsoleCtrlHandler(OnCtrl, TRUE);
}

InterruptGuard::~InterruptGuard() {
  if (g_depth.fetch_sub(1) > 1) return;
  if (g_done != nullptr) SetEvent(g_done);
  // A close event waits in the handler for the event above and must still find it there.
  if (g_signal.load() == 0) SetConsoleCtrlHandler(OnCtrl, FALSE);
}

int InterruptGuard::Signal() { return g_signal.load(); }

void IgnoreBrokenPipe() {}  // a closed pipe is a write error on Windows already
#else
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Lock-free, so the handler may set it and every bus's thread read it.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction g_previous[sizeof kStopSignals / sizeof kStopSignals[0]] {};

void OnSignal(int signal) {
  int none = 0;
  g_signal.compare_exchange_strong(none, signal);
}

}  // namespace

InterruptGuard::InterruptGuard() {
  if (g_depth.fetch_add(1) > 0) return;
  g_signal.store(0);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &action, &g_previous[i]);
}

InterruptGuard::~InterruptGuard() {
  if (g_depth.fetch_sub(1) > 1) return;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &g_previous[i], nullptr);
}

int InterruptGuard::Signal() { return g_signal.load(); }

void IgnoreBrokenPipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}
#endif

bool InterruptGuard::Interrupted() { return Signal() != 0; }

int InterruptGuard::ExitCode() {
  const int signal = Signal();
  return 128 + (signal != 0 ? signal : 2);
}

bool InterruptGuard::Sleep(std::chrono::milliseconds duration) {
  // Short slices: a stop request is seen within 10 ms without a busy wait.
  const auto end = std::chrono::steady_clock::now() + duration;
  while (!Interrupted()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        end - now, std::chrono::milliseconds(10)));
  }
  return false;
}

}  // namespace velmora::cli
