#pragma once

#include <chrono>

namespace velmora::cli {

// Stop requests for commands that run on after their first request (watch, moves that wait,
// jog --for, table run --follow) and for long jobs (loads, backup, restore, downloads).
// While a guard lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT (on Windows: Ctrl-C, Ctrl-Break,
// console close, logoff and shutdown) only set a flag, which the command checks between two
// transactions so that it can stop what it started, say where it left off and exit with
// ExitCode(). Guards nest; the outermost one installs and removes the handlers.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  static bool Interrupted();
  // The signal that asked to stop (SIGINT, SIGTERM ...), 0 when none came.
  static int Signal();
  // 128 + the signal: 130 for Ctrl-C, 143 for SIGTERM, 129 for a closed terminal.
  static int ExitCode();
  // Sleeps `duration`, waking early on a stop request. False when interrupted.
  static bool Sleep(std::chrono::milliseconds duration);
};

// A write to a closed pipe (`velmora-cli table run 3 0 --follow | head -1`) fails with an error
// instead of ending the process on the spot, so that a command that started a motor still stops
// it and says so. Called once at start.
void IgnoreBrokenPipe();

}  // namespace velmora::cli
