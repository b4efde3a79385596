#include "cli/Interrupt.h"

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <thread>

namespace velmora::cli {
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
