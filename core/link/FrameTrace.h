#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/link/ReplyDecoder.h"

namespace velmora {

// Where a link's frame-trace lines go (without their line end). Called from the owner's thread
// for frames sent, and for frames received from whichever thread reads the line, never at the
// same time.
using FrameTraceSink = std::function<void(const std::string&)>;

// One trace line: the monotonic time in microseconds, the direction, the drive ID and the
// frame's bytes as they crossed the wire (stuffing included), for example
// "81234567890 tx id 1: AA CC 01 12 01 00 9D 4F". A received frame with a bad CRC ends in
// " (bad CRC)"; received bytes that belong to no frame are "rx noise: ...", a frame the line
// broke off "rx id 3: ... (broken off)".
std::string FormatTraceLine(std::chrono::steady_clock::time_point at, const char* direction,
                            int driveId, const std::uint8_t* bytes, std::size_t length,
                            const char* note = nullptr);

// Cuts the bytes of both directions into trace lines for one sink. Received bytes go through a
// decoder of their own, so the link's receive path only hands over what it read. Thread-safe;
// costs one atomic load a call while no sink is attached.
class FrameTracer {
 public:
  // An empty sink detaches. A received frame cut short by the change is dropped.
  void SetSink(FrameTraceSink sink);
  bool Active() const;

  void Sent(std::uint8_t driveId, const std::uint8_t* frame, std::size_t length);
  void Received(const std::uint8_t* bytes, std::size_t length,
                std::chrono::steady_clock::time_point at);
  // The link dropped a frame it was receiving (the quiet gap of the late-reply guard).
  void BreakOff();

  // Received bytes that make no frame are written out at this many.
  static constexpr std::size_t kMaxPending = 300;

 private:
  // Writes the bytes held back: a frame (`note` says how it ended) or, outside one, noise.
  void FlushPending(std::chrono::steady_clock::time_point at, bool frame, const char* note);

  std::mutex m_mutex;
  std::atomic<bool> m_active{false};
  FrameTraceSink m_sink;
  ReplyDecoder m_decoder;
  std::vector<std::uint8_t> m_pending;
};

// The last kMaxLines trace lines, kept for a window that saves them on request. Any thread.
class FrameTraceBuffer {
 public:
  static constexpr std::size_t kMaxLines = 200000;
  void Add(const std::string& line);
  std::vector<std::string> Lines() const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::deque<std::string> m_lines;
};

// The file header of a saved trace: says what the columns are.
std::string FrameTraceHeader();

}  // namespace velmora
