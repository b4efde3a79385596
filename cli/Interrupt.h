#pragma once

#include <chrono>

namespace velmora::cli {

// Ctrl-C for commands that run on after their first request (watch, move --wait, jog --for,
// linear --wait): SIGINT only sets a flag, which they check between requests so that they can
// stop what they started before they exit.
class InterruptGuard {
 public:
  InterruptGuard();   // catches SIGINT
  ~InterruptGuard();  // puts the previous handler back
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  static bool Interrupted();
  // Sleeps `duration`, waking early on Ctrl-C. False when interrupted.
  static bool Sleep(std::chrono::milliseconds duration);
};

}  // namespace velmora::cli
