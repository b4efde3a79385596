/*
 * Turns frame bytes into timestamped hex trace lines for one sink. Sent frames are formatted
 * straight away. Received bytes run one at a time through the tracer's own ReplyDecoder and wait
 * in a pending buffer until a frame ends, a frame starts after noise, the buffer fills or the link
 * breaks a frame off. Sink calls happen under m_mutex, and an atomic flag lets calls skip the lock
 * while no sink is attached. FrameTraceBuffer keeps a bounded, locked queue of lines.
 */
#include "core/link/FrameTrace.h"

#include <cstdio>

namespace velmora {

std::string FormatTraceLine(std::chrono::steady_clock::time_point at, const char* direction,
                            int driveId, const std::uint8_t* bytes, std::size_t length,
                            const char* note) {
  // The steady clock's epoch is unspecified, so these values only compare within one run.
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  char head[64];
  // A negative ID marks bytes outside any frame and prints "noise" in place of the ID.
  if (driveId >= 0)
    std::snprintf(head, sizeof head, "%lld %s id %d:", static_cast<long long>(us), direction,
                  driveId);
  else
    std::snprintf(head, sizeof head, "%lld %s noise:", static_cast<long long>(us), direction);
  std::string line = head;
  // Three characters per byte (a space and two hex digits), plus room for a short note.
  line.reserve(line.size() + 3 * length + 16);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < length; ++i) {
    line += ' ';
    line += kHex[bytes[i] >> 4];
    line += kHex[bytes[i] & 0x0F];
  }
  if (note != nullptr) {
    line += " (";
    line += note;
    line += ')';
  }
  return line;
}

std::string FrameTraceHeader() {
  return "# frame trace: monotonic time in microseconds, direction (tx to the link, rx from it), "
         "drive ID, frame bytes as on the wire";
}

void FrameTracer::SetSink(FrameTraceSink sink) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sink = std::move(sink);
  m_active.store(static_cast<bool>(m_sink), std::memory_order_relaxed);
  // Clearing the decoder and pending bytes keeps a half-received frame from reaching the new sink.
  m_decoder.Reset();
  m_pending.clear();
}

bool FrameTracer::Active() const {
  // A stale answer only skips a frame around the change or costs one lock.
  return m_active.load(std::memory_order_relaxed);
}

void FrameTracer::Sent(std::uint8_t driveId, const std::uint8_t* frame, std::size_t length) {
  if (!Active()) return;
  // The time is taken before the lock, so waiting for it does not shift the stamp.
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(m_mutex);
  // The sink is tested again under the lock, since it may have been detached after Active returned
  // true.
  if (m_sink) m_sink(FormatTraceLine(now, "tx", driveId, frame, length));
}

void FrameTracer::FlushPending(std::chrono::steady_clock::time_point at, bool frame,
                               const char* note) {
  if (m_pending.empty()) return;
  // Byte 2 of a frame is its drive ID, after the two start bytes; bytes flushed outside a frame
  // get -1, and their note is dropped.
  const int id = frame && m_pending.size() > 2 ? m_pending[2] : -1;
  m_sink(FormatTraceLine(at, "rx", id, m_pending.data(), m_pending.size(),
                         id >= 0 ? note : nullptr));
  m_pending.clear();
}

void FrameTracer::Received(const std::uint8_t* bytes, std::size_t length,
                           std::chrono::steady_clock::time_point at) {
  if (!Active()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_sink) return;
  for (std::size_t i = 0; i < length; ++i) {
    const bool wasInFrame = m_decoder.InFrame();
    const ReplyDecoder::Event event = m_decoder.Feed(bytes[i]);
    // When the decoder has just entered a frame, the bytes held before this one are written out as
    // noise before this byte joins the pending buffer.
    if (!wasInFrame && m_decoder.InFrame()) FlushPending(at, false, nullptr);  // noise before a frame
    m_pending.push_back(bytes[i]);
    if (event == ReplyDecoder::Event::FrameEnd) {
      m_sink(FormatTraceLine(at, "rx", m_decoder.DriveId(), m_pending.data(), m_pending.size(),
                             m_decoder.CrcGood() ? nullptr : "bad CRC"));
      m_pending.clear();
    } else if (m_pending.size() >= kMaxPending) {
      // Bounds memory when bytes never complete a frame: at 300 bytes they are written out, tagged
      // "no frame end" if inside a frame, otherwise as noise.
      FlushPending(at, m_decoder.InFrame(), "no frame end");
    }
  }
}

void FrameTracer::BreakOff() {
  if (!Active()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_sink) return;
  // The bytes are flushed before the reset, so later bytes start on a clean decoder.
  FlushPending(std::chrono::steady_clock::now(), m_decoder.InFrame(), "broken off");
  m_decoder.Reset();
}

void FrameTraceBuffer::Add(const std::string& line) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // At kMaxLines the oldest line is dropped first.
  if (m_lines.size() >= kMaxLines) m_lines.pop_front();
  m_lines.push_back(line);
}

std::vector<std::string> FrameTraceBuffer::Lines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A copy is returned, so the caller can save it without holding the lock.
  return {m_lines.begin(), m_lines.end()};
}

void FrameTraceBuffer::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lines.clear();
}

}  // namespace velmora
