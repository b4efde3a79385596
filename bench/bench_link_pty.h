/*
 * Simulates a drive on the master side of a pseudo-terminal: a background thread decodes the
 * request frames written to the slave path and writes back one fixed reply at each frame end.
 * FrameBytes builds such replies and requests with the link's own encoder. The destructor stops
 * the thread through a pipe before any descriptor is closed.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/link/FrameCodec.h"
#include "core/link/ReplyDecoder.h"

namespace velmora::bench {

// The master side of a pseudo-terminal pair that answers every request frame with a fixed reply
// (or never, when the reply is empty), at once or after `turnaround` (a drive's reply time).
class PtyDrive {
 public:
  explicit PtyDrive(std::vector<std::uint8_t> reply,
                    std::chrono::microseconds turnaround = std::chrono::microseconds(0))
      : m_reply(std::move(reply)), m_turnaround(turnaround) {
    // grantpt and unlockpt must follow the open and precede use of the slave, so that the link can
    // open the path ptsname gives.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(m_master);
    ::unlockpt(m_master);
    m_path = ::ptsname(m_master);
    // Raw mode keeps the terminal layer from translating or echoing binary frame bytes.
    termios tio{};
    ::tcgetattr(m_master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_master, TCSANOW, &tio);
    // Run polls the pipe's read end, so the pipe must exist before the thread starts.
    if (::pipe(m_stop) != 0) return;
    m_thread = std::thread([this] { Run(); });
  }
  ~PtyDrive() {
    // One byte on the stop pipe wakes Run's poll so that join returns; the master is closed only
    // after that.
    [[maybe_unused]] ssize_t n = ::write(m_stop[1], "x", 1);
    m_thread.join();
    ::close(m_master);
    ::close(m_stop[0]);
    ::close(m_stop[1]);
  }
  const std::string& Path() const { return m_path; }

 private:
  void Run() {
    ReplyDecoder decoder;
    std::uint8_t buf[2048];
    for (;;) {
      pollfd p[2] = {{m_master, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
      // A poll error or any event on the stop pipe ends the thread, even with request bytes
      // pending.
      if (::poll(p, 2, -1) < 0 || p[1].revents) return;
      const ssize_t n = ::read(m_master, buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i) {
        // Every completed frame gets the same reply whatever its id or command; an empty reply
        // makes a drive that never answers.
        if (decoder.Feed(buf[i]) == ReplyDecoder::Event::FrameEnd && !m_reply.empty()) {
          // Sleeping here also holds back reading of any later bytes.
          if (m_turnaround.count() > 0) std::this_thread::sleep_for(m_turnaround);
          [[maybe_unused]] ssize_t w = ::write(m_master, m_reply.data(), m_reply.size());
        }
      }
    }
  }

  std::vector<std::uint8_t> m_reply;
  std::chrono::microseconds m_turnaround;
  int m_master = -1;
  int m_stop[2] = {-1, -1};
  std::string m_path;
  std::thread m_thread;
};

inline std::vector<std::uint8_t> FrameBytes(const std::vector<std::uint8_t>& payload,
                                            std::uint8_t id, std::uint8_t command) {
  std::uint8_t out[kFrameBufferSize];
  // Only the n bytes EncodeFrame reports, stuffing included, are copied out.
  const std::size_t n = EncodeFrame(out, payload.size(), payload.data(), id, command);
  return {out, out + n};
}

}  // namespace velmora::bench
