#pragma once

// What the benchmarks against the paced simulator share: the line rate, the wire time of a
// number of bytes, the length of an encoded frame, and a simulator with the tool's link open.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/drive/DriveState.h"
#include "core/link/FrameCodec.h"
#include "core/link/Link.h"
#include "sim/SimBus.h"

namespace velmora::bench {

inline constexpr int kPacedBaud = 115200;

// Seconds that `bytes` take on the line (10 bits a byte).
inline double LineSeconds(std::size_t bytes) { return bytes * 10.0 / kPacedBaud; }

// Bytes of the frame as the tool encodes it, stuffing included.
inline std::size_t EncodedLength(std::size_t length, const std::uint8_t* payload, std::uint8_t id,
                                 std::uint8_t command) {
  std::uint8_t frame[kFrameBufferSize];
  return EncodeFrame(frame, length, payload, id, command);
}

// A simulator of `drives` paced at kPacedBaud with the tool's link open on it, for the length
// of one benchmark.
class PacedBus {
 public:
  explicit PacedBus(std::vector<int> drives) : m_bus(Options(std::move(drives))) {

    std::string error;
    m_ok = m_bus.Start(&error) && link.Open(m_bus.SlavePath(), kPacedBaud) == 1;
    if (!m_ok) m_error = "simulator: " + error;
  }
  // The same, with the link opened on `port(slavePath)` instead (a network line in front of
  // the simulator); a failure names `what`.
  template <typename PortOf>
  PacedBus(std::vector<int> drives, PortOf port, const char* what)
      : m_bus(Options(std::move(drives))) {
    std::string error;
    if (!m_bus.Start(&error)) {
      m_error = "simulator: " + error;
      return;
    }
    const std::string path = port(m_bus.SlavePath());
    m_ok = !path.empty() && link.Open(path, kPacedBaud) == 1;
    if (!m_ok) m_error = what;
  }
  ~PacedBus() { link.Close(); }
  bool Ok() const { return m_ok; }
  const std::string& Error() const { return m_error; }

  // The tool's link on the simulator.
  Link link;

 private:
  static sim::SimOptions Options(std::vector<int> drives) {
    sim::SimOptions o;
    o.drives = std::move(drives);
    o.baud = kPacedBaud;
    return o;
  }
  sim::SimBus m_bus;
  bool m_ok = false;
  std::string m_error;
};

}  // namespace velmora::bench
