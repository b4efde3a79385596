#include "cli/Interrupt.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

namespace velmora::cli {

#ifdef _WIN32
namespace {

// The console calls the handler on a thread of its own.
std::atomic<bool> g_interrupted{false};

BOOL WINAPI OnCtrl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  g_interrupted.store(true);
  return TRUE;
}

}  // namespace

InterruptGuard::InterruptGuard() {
  g_interrupted.store(false);
  SetConsoleCtrlHandler(OnCtrl, TRUE);
}

InterruptGuard::~InterruptGuard() { SetConsoleCtrlHandler(OnCtrl, FALSE); }

bool InterruptGuard::Interrupted() { return g_interrupted.load(); }
#else
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
struct sigaction g_previous {};

void OnSigint(int) { g_interrupted = 1; }

}  // namespace

InterruptGuard::InterruptGuard() {
  g_interrupted = 0;
  struct sigaction action {};
  action.sa_handler = OnSigint;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &g_previous);
}

InterruptGuard::~InterruptGuard() { sigaction(SIGINT, &g_previous, nullptr); }

bool InterruptGuard::Interrupted() { return g_interrupted != 0; }
#endif

bool InterruptGuard::Sleep(std::chrono::milliseconds duration) {
  // Short slices: Ctrl-C is seen within 10 ms without a busy wait.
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
