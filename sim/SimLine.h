#pragma once

// The line a SimBus serves: a pseudo-terminal it makes itself (POSIX), or one end of a serial
// port pair it opens through core's port code. Private to the simulator.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velmora::sim {

using Clock = std::chrono::steady_clock;

class SimLine {
 public:
  virtual ~SimLine() = default;

  // The name a client opens (OpenCommPort, --port).
  virtual const std::string& ClientPath() const = 0;
  // Blocks until bytes come: their count (at most `capacity`), 0 to be asked again, -1 when
  // serving ends (Wake(), or a line that is gone).
  virtual long Read(std::uint8_t* buffer, std::size_t capacity) = 0;
  // Sleeps until `deadline`; false when Wake() ended serving.
  virtual bool WaitUntil(Clock::time_point deadline) = 0;
  // Sends a reply; a line nobody reads gives it up rather than stall the bus.
  virtual void Write(const std::uint8_t* data, std::size_t length) = 0;
  // Ends Read and WaitUntil for good. Thread-safe.
  virtual void Wake() = 0;
  // Called once on the serving thread before the first Read.
  virtual void OnServeThread() {}
};

// A new pseudo-terminal pair, kept up while no client has it open. Null with the reason in
// `error` on failure, and on systems without pseudo-terminals.
std::unique_ptr<SimLine> OpenPseudoTerminalLine(std::string* error);

}  // namespace velmora::sim
