#include "core/link/Link.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/link/FrameCodec.h"
#include "core/link/ReplyDecoder.h"
#include "core/motion/StatusHistory.h"
#include "core/platform/PortMarker.h"
#include "core/platform/SerialPortFactory.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

// What the receive thread publishes at the end of each frame, guarded by rxMutex.
struct Received {
  std::uint8_t payload[kReplyBufferSize] = {};
  std::size_t length = 0;
  bool crcGood = false;
  std::uint8_t driveId = 0;
  LastFrameInfo info;
  Clock::time_point publishedAt;  // the end of a round trip
};

// The request a frame must echo (drive ID and command code) to answer it.
struct Outstanding {
  bool active = false;
  std::uint8_t driveId = 0;
  std::uint8_t command = 0;
};

// Round trips of this link's good replies per (drive ID, command), and per command over every
// drive: the last kAdaptiveWindow, so one slow spell is forgotten after a window of quick
// replies.
struct RoundTrips {
  std::array<Clock::duration, kAdaptiveWindow> last{};
  int count = 0;  // samples taken, up to the window
  int next = 0;

  void Add(Clock::duration roundTrip) {
    last[static_cast<std::size_t>(next)] = roundTrip;
    next = (next + 1) % kAdaptiveWindow;
    if (count < kAdaptiveWindow) ++count;
  }
};

std::uint16_t PairKey(std::uint8_t driveId, std::uint8_t command) {
  return static_cast<std::uint16_t>(driveId << 8 | command);
}

constexpr std::size_t kReadChunk = 2048;  // bytes taken off the line at a time

// Fence command: a request without payload that reads only, and that the link device answers
// for any drive ID it relays to.
constexpr std::uint8_t kFenceCommand = 18;  // GetSlaveInfo
constexpr int kFenceProtocolUnits = 500;    // the fence's wait

// The fence's drive ID: the same drive, or for a slave-info request a neighbouring ID (1 ... 99,
// never the same), since the link device answers slave info for every ID, present or not, and
// nothing else for an empty one.
std::uint8_t FenceDriveId(std::uint8_t driveId, std::uint8_t failedCommand) {
  if (failedCommand != kFenceCommand) return driveId;
  return static_cast<std::uint8_t>(driveId % 99 + 1);
}

}  // namespace

struct Link::Impl {
  StatusHistory history;
  int portNo = 0;
  int portOpen = 0;

  // Shared with the receive thread, guarded by rxMutex.
  std::mutex rxMutex;
  std::condition_variable rxCv;
  Received rx;
  Outstanding outstanding;
  std::uint32_t staleFrames = 0;
  LastFrameInfo lastFrame;
  std::uint8_t lastFrameId = 0;

  // Pending marker: set to the command code (0xFF for code 0) before a request is written,
  // cleared by the receive thread when an answering frame ends (release); tested by the
  // waiting side (acquire).
  std::atomic<std::uint8_t> pendingMarker{0};

  std::unique_ptr<SerialPort> port;
  // A line that reads with a time limit (ReadsWithin) is read by its owner alone: before each
  // request, while it waits for the reply, while it settles the line. A reply then wakes only
  // the thread that waits for it, and no thread is started or joined per open. Other lines are
  // read by the receive thread. The decoder belongs to whichever of the two reads.
  bool OwnerReads() const { return port && port->ReadsWithin(); }
  std::thread rxThread;
  ReplyDecoder decoder;
  std::atomic<double> msPerUnit{kProtocolWaitUnitMilliseconds};

  // Kept by the reading side for the late-reply guard: when bytes last came in, whether the line
  // can still deliver, and (set by the guard) that a frame broken off must be forgotten.
  std::atomic<Clock::rep> lastByteTicks{0};
  std::atomic<bool> rxAlive{false};
  std::atomic<bool> resetDecoder{false};

  // Owner's side only from here on.
  // Set when an exchange failed (time-out, given-up bad CRC), so that what may still arrive
  // for it is discarded before the next request and before the port closes.
  bool lineUnsettled = false;
  // Set when a request was answered after only the quiet guard had cleared the line. The guard
  // proves nothing about a peer that stalled longer than it: the answer taken may have been the
  // late one of an earlier attempt, and the attempt's own answer may still come and be taken
  // for the next request with the same drive ID and command. Any good answer to another
  // (drive ID, command) proves the line, as the link device answers in order; only a request
  // of the same pair must be fenced first.
  bool answerUnproven = false;
  std::uint16_t unprovenPair = 0;
  Clock::time_point unsettledSince;
  std::unique_ptr<PortMarker> marker;
  std::unordered_map<std::uint16_t, RoundTrips> roundTrips;
  std::unordered_map<std::uint8_t, RoundTrips> commandTrips;
  int retries = 0;  // of the innermost JobRetryScope; 0 outside any

  // The last wait's outcome.
  Reply reply;  // of the last good reply
  std::uint8_t replyId = 0;
  bool crcError = false;
  std::uint8_t lastError = 0;
  TxHistoryRecords txHistory{};

  LinkStats stats;
  LogSink logSink;
  FrameTracer tracer;

  void ReceiveLoop(SerialPort* line);
  void Feed(const std::uint8_t* buffer, long n);
  void ReadOwnReply(Clock::time_point deadline);
  bool ReadOnce(Clock::time_point until);
  void DrainQueued();
  void LineLost();
  Clock::duration Units(int units) const;
  bool SettleLine(int quietUnits, int boundUnits, Clock::time_point since);
  void MarkUnsettled();
  int Start(std::unique_ptr<SerialPort> line, std::unique_ptr<PortMarker> lineMarker);
  void Close();
  void WriteFrame(std::size_t payloadLength, const std::uint8_t* payload, std::uint8_t driveId,
                  std::uint8_t command);
  int WaitReply(int waitUnits, std::uint8_t command);
  int Exchange(std::uint8_t driveId, std::uint8_t command, const std::uint8_t* payload,
               std::size_t payloadLength, int waitUnits, int attempts = 2);
  void LearnRoundTrip(std::uint8_t driveId, std::uint8_t command, Clock::duration roundTrip);
  void ForgetRoundTrips();
  int LearnedWaitUnits(std::uint8_t driveId, std::uint8_t command) const;
  bool Fence(std::uint8_t driveId, std::uint8_t failedCommand, int shortUnits);
};

void Link::Impl::LearnRoundTrip(std::uint8_t driveId, std::uint8_t command,
                                Clock::duration roundTrip) {
  roundTrips[PairKey(driveId, command)].Add(roundTrip);
  commandTrips[command].Add(roundTrip);
}

void Link::Impl::ForgetRoundTrips() {
  roundTrips.clear();
  commandTrips.clear();
}

void Link::Impl::ReceiveLoop(SerialPort* line) {
  std::uint8_t buffer[kReadChunk];
  for (;;) {
    const long n = line->WaitRead(buffer, sizeof buffer);
    if (n > 0) Feed(buffer, n);
    if (n < 0) {
      // Closed, hung up or failed: stop; the waiting side times out.
      LineLost();
      return;
    }
  }
}

// The line can deliver nothing any more (hang-up, error, closing).
void Link::Impl::LineLost() {
  rxAlive.store(false, std::memory_order_release);
  std::lock_guard<std::mutex> lock(rxMutex);
  rxCv.notify_all();
}

// On a line the owner reads: waits until bytes are queued or `until` passes, and decodes what
// came. False when the line is gone.
bool Link::Impl::ReadOnce(Clock::time_point until) {
  if (!rxAlive.load(std::memory_order_acquire)) return false;
  const auto left = until - Clock::now();
  if (left <= Clock::duration::zero()) return true;
  std::uint8_t buffer[kReadChunk];
  const long n = port->ReadWithin(buffer, sizeof buffer, left);
  if (n < 0) {
    LineLost();
    return false;
  }
  if (n > 0) Feed(buffer, n);
  return true;
}

// What came in since the last exchange is decoded before a request goes out, as a receive
// thread would have while it came: a late frame is then counted as stale and can never answer
// the request that follows it.
void Link::Impl::DrainQueued() {
  if (!OwnerReads() || !rxAlive.load(std::memory_order_acquire)) return;
  std::uint8_t buffer[kReadChunk];
  for (;;) {
    const long n = port->ReadWithin(buffer, sizeof buffer, std::chrono::nanoseconds(0));
    if (n < 0) return LineLost();
    if (n == 0) return;
    Feed(buffer, n);
  }
}

// Decodes bytes read from the line, by the owner or the receive thread.
void Link::Impl::Feed(const std::uint8_t* buffer, long n) {
  const Clock::time_point now = Clock::now();
  lastByteTicks.store(now.time_since_epoch().count(), std::memory_order_release);
  if (resetDecoder.exchange(false, std::memory_order_acq_rel)) {
    decoder.Reset();
    tracer.BreakOff();
  }
  if (n > 0) tracer.Received(buffer, static_cast<std::size_t>(n), now);
  for (long i = 0; i < n; ++i) {
    if (decoder.Feed(buffer[i]) != ReplyDecoder::Event::FrameEnd) continue;
    const bool good = decoder.CrcGood();
    bool answer = false;
    {
      std::lock_guard<std::mutex> lock(rxMutex);
      LastFrameInfo info;
      std::memcpy(info.raw, decoder.Raw(), sizeof info.raw);
      info.payloadLength = decoder.PayloadLength();
      info.receivedCrc = decoder.ReceivedCrc();
      info.computedCrc = decoder.ComputedCrc();
      lastFrame = info;
      lastFrameId = decoder.DriveId();
      // The link device echoes the request's ID and command: any other frame is a late
      // reply to an earlier request (or noise) and must not end this wait.
      answer = outstanding.active && decoder.DriveId() == outstanding.driveId &&
               decoder.Command() == outstanding.command;
      if (answer) {
        rx.length = decoder.PayloadLength();
        std::memcpy(rx.payload, decoder.Payload(), rx.length);
        rx.crcGood = good;
        rx.driveId = decoder.DriveId();
        rx.info = info;
        rx.publishedAt = Clock::now();
        outstanding.active = false;
        pendingMarker.store(0, std::memory_order_release);
      } else {
        ++staleFrames;
      }
    }
    if (answer) rxCv.notify_all();
    // The rest of a read that carried a bad answer is dropped; a bad stale frame must not
    // take the real answer behind it along.
    if (answer && !good) break;
  }
}

Clock::duration Link::Impl::Units(int units) const {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::milli>(units * msPerUnit.load()));
}

// Discards what arrives until nothing has come for `quietUnits` since `since` or the last byte,
// whichever is later, or until `boundUnits` have passed (a babbling line must not hold the
// next request forever). True when the line went quiet, or can deliver nothing any more.
// Frames that end meanwhile answer no request and are counted as stale by the receive thread.
bool Link::Impl::SettleLine(int quietUnits, int boundUnits, Clock::time_point since) {
  const Clock::duration quiet = Units(quietUnits);
  const Clock::time_point deadline = Clock::now() + Units(boundUnits);
  bool settled = false;
  {
    std::unique_lock<std::mutex> lock(rxMutex);
    for (;;) {
      if (!rxAlive.load(std::memory_order_acquire)) {
        settled = true;
        break;
      }
      const Clock::time_point lastByte(
          Clock::duration(lastByteTicks.load(std::memory_order_acquire)));
      const Clock::time_point quietEnd = std::max(since, lastByte) + quiet;
      const Clock::time_point now = Clock::now();
      if (now >= quietEnd) {
        settled = true;
        break;
      }
      if (now >= deadline) break;
      // Bytes that come meanwhile move the end; the wait just looks again when it is reached.
      if (OwnerReads()) {
        lock.unlock();
        ReadOnce(std::min(quietEnd, deadline));
        lock.lock();
      } else {
        rxCv.wait_until(lock, std::min(quietEnd, deadline));
      }
    }
  }
  // A frame broken off by the quiet gap must not swallow the head of the next reply.
  resetDecoder.store(true, std::memory_order_release);
  return settled;
}

void Link::Impl::MarkUnsettled() {
  lineUnsettled = true;
  unsettledSince = Clock::now();
}

// Takes `line` and, unless its owner reads it, starts the receive thread on it; the marker (may
// be null) stays with the link.
int Link::Impl::Start(std::unique_ptr<SerialPort> line, std::unique_ptr<PortMarker> lineMarker) {
  if (!line) return 0;
  port = std::move(line);
  marker = std::move(lineMarker);
  lineUnsettled = false;
  answerUnproven = false;
  ForgetRoundTrips();
  lastByteTicks.store(Clock::now().time_since_epoch().count());
  decoder.Reset();
  resetDecoder.store(false);
  rxAlive.store(true);
  portOpen = 1;
  if (OwnerReads()) return 1;
  try {
    rxThread = std::thread([this, p = port.get()] { ReceiveLoop(p); });
  } catch (...) {
    rxAlive.store(false);
    portOpen = 0;
    port.reset();
    if (marker) marker->Remove();
    marker.reset();
    return 0;
  }
  return 1;
}

void Link::Impl::Close() {
  if (!port) return;
  bool quiet = true;
  if (lineUnsettled || answerUnproven)
    quiet = SettleLine(kQuietGuardUnits, kQuietGuardBoundUnits, unsettledSince);
  lineUnsettled = false;
  answerUnproven = false;
  portOpen = 0;
  // Removed while the line is still ours, so no next owner's marker is ever taken away.
  if (marker && quiet) marker->Remove();
  marker.reset();
  port->Interrupt();
  if (rxThread.joinable()) rxThread.join();
  rxAlive.store(false, std::memory_order_release);
  port.reset();
}

// Encodes a request and writes it to the open port in one write. A frame that does not fit,
// or a closed port, writes nothing: the caller sees the missing reply as a time-out.
void Link::Impl::WriteFrame(std::size_t payloadLength, const std::uint8_t* payload,
                            std::uint8_t driveId, std::uint8_t command) {
  std::uint8_t frame[kFrameBufferSize];
  const std::size_t n = EncodeFrame(frame, payloadLength, payload, driveId, command);
  if (n == 0 || !port) return;
  tracer.Sent(driveId, frame, n);
  port->Write(frame, n);
}

// Waits up to 2 x waitUnits ms for the pending marker to clear; 1 on a good reply, else 0.
int Link::Impl::WaitReply(int waitUnits, std::uint8_t command) {
  crcError = false;
  if (waitUnits < 0) waitUnits = 0;
  for (std::size_t i = txHistory.size() - 1; i > 0; --i) txHistory[i] = txHistory[i - 1];
  const auto limitMs = static_cast<std::uint32_t>(2 * waitUnits);
  txHistory[0] = TxRecord{command, limitMs, 0};

  const auto wait = std::chrono::duration<double, std::milli>(waitUnits * msPerUnit.load());
  const auto deadline = Clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(wait);

  ReadOwnReply(deadline);
  std::unique_lock<std::mutex> lock(rxMutex);
  const auto answered = [this] { return pendingMarker.load(std::memory_order_acquire) == 0; };
  // Where the owner reads, the outcome is in: no other thread will bring a reply.
  const bool ended = OwnerReads() ? answered() : rxCv.wait_until(lock, deadline, answered);
  replyId = lastFrameId;
  if (!ended) {
    txHistory[0].result = 3;
    return 0;
  }
  if (!rx.crcGood) {
    crcError = true;
    txHistory[0].result = 3;
    return 0;
  }
  // Filled only here, so a bad or late frame never changes what an operation reads.
  reply.payload.fill(0);
  std::memcpy(reply.payload.data(), rx.payload, rx.length);
  reply.length = rx.length;
  reply.status = rx.length > 0 ? rx.payload[0] : 0;
  txHistory[0].result = 2;
  return 1;
}

// On a line its owner reads, the waiting caller reads and decodes its reply itself: the kernel
// then wakes this thread straight from the line. Returns when the reply is in, the deadline
// passed or the line is gone; the wait that follows only collects the outcome.
void Link::Impl::ReadOwnReply(Clock::time_point deadline) {
  if (!OwnerReads()) return;
  while (pendingMarker.load(std::memory_order_acquire) != 0 && Clock::now() < deadline)
    if (!ReadOnce(deadline)) return;
}

// One request and its wait, sent again once after a bad CRC (up to `attempts` frames):
// 1, 0 or -1 (crcError set).
int Link::Impl::Exchange(std::uint8_t driveId, std::uint8_t command, const std::uint8_t* payload,
                         std::size_t payloadLength, int waitUnits, int attempts) {
  int result = 0;
  // The marker must be non-zero while a request is outstanding, even for command code 0
  // (a raw request); the history still records the command code itself.
  const std::uint8_t pending = command != 0 ? command : 0xFF;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    DrainQueued();
    {
      std::lock_guard<std::mutex> lock(rxMutex);
      outstanding = Outstanding{true, driveId, command};
    }
    pendingMarker.store(pending, std::memory_order_release);
    stats.CountRequest(driveId, attempt > 0);
    const auto sentAt = Clock::now();
    WriteFrame(payloadLength, payload, driveId, command);
    const bool stillPending = pendingMarker.load(std::memory_order_acquire) != 0;
    result = WaitReply(waitUnits, stillPending ? command : 0);
    if (result == 1 || crcError) {
      Clock::time_point publishedAt;
      {
        // Nothing is published again before the next request is outstanding.
        std::lock_guard<std::mutex> lock(rxMutex);
        publishedAt = rx.publishedAt;
      }
      stats.CountReply(driveId, result == 1, result == 1 && IsRefusalCode(reply.status),
                       publishedAt - sentAt);
      if (result == 1) LearnRoundTrip(driveId, command, publishedAt - sentAt);
    } else {
      stats.CountTimeout(driveId);
    }
    if (result == 1 || !crcError) break;
  }
  {
    std::lock_guard<std::mutex> lock(rxMutex);
    outstanding.active = false;
  }
  return crcError ? -1 : result;
}

// The learned first wait of a pair, uncapped (at most about 1e9 units); 0 without samples.
// A pair without its own samples takes those of its command on the other drives of this
// link: the same link device relays the same request, so a sweep over many drives that asks
// each only once or twice (a scan) needs no protocol-long wait for a lost reply.
int Link::Impl::LearnedWaitUnits(std::uint8_t driveId, std::uint8_t command) const {
  const RoundTrips* samples = nullptr;
  const auto pair = roundTrips.find(PairKey(driveId, command));
  if (pair != roundTrips.end() && pair->second.count >= kAdaptiveMinSamples) {
    samples = &pair->second;
  } else {
    const auto any = commandTrips.find(command);
    if (any != commandTrips.end() && any->second.count >= kAdaptiveMinSamples)
      samples = &any->second;
  }
  if (samples == nullptr) return 0;
  Clock::duration longest{0};
  for (int i = 0; i < samples->count; ++i)
    longest = std::max(longest, samples->last[static_cast<std::size_t>(i)]);
  const double ms = std::chrono::duration<double, std::milli>(longest).count();
  // Clamped as a double: a stalled sample must not overflow the int.
  const double units = std::min(1e9, kAdaptiveFactor * ms / msPerUnit.load());
  return std::max(kAdaptiveFloorUnits, static_cast<int>(units) + 1);
}

// After a short time-out: one request of another command to the same drive. The link device
// relays one request at a time and answers in order, so once the fence's answer is in, the
// failed request's reply has come (and was discarded as stale: it does not echo the fence's
// command) or never will. Only a good answer to the fence's first frame counts: after a bad
// CRC the frame could have been a damaged stray, and a resend would leave a second answer in
// flight. True when the line is known clear.
bool Link::Impl::Fence(std::uint8_t driveId, std::uint8_t failedCommand, int shortUnits) {
  const std::uint8_t fenceId = FenceDriveId(driveId, failedCommand);
  // Its own learned wait, else that of the request it follows (same line).
  int units = LearnedWaitUnits(fenceId, kFenceCommand);
  if (units == 0) units = shortUnits;
  // A reply whose length byte was damaged can hold the decoder inside a frame that never
  // ends; the fence's answer must start on a clean decoder.
  resetDecoder.store(true, std::memory_order_release);
  return Exchange(fenceId, kFenceCommand, nullptr, 0, std::min(units, kFenceProtocolUnits), 1) ==
         1;
}

int PortNumberFromPath(const std::string& path) {
  std::size_t end = path.size();
  std::size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(path[begin - 1]))) --begin;
  if (begin == end) return 0;
  // Keep the last few digits only: a port number is small.
  if (end - begin > 6) begin = end - 6;
  return std::stoi(path.substr(begin, end - begin));
}

std::string WindowsPortName(int portNo) {
  return (portNo < 10 ? "COM" : "//./COM") + std::to_string(portNo);
}

Link::Link() : m_impl(std::make_unique<Impl>()) {}

Link::~Link() { m_impl->Close(); }

int Link::Open(const std::string& path, int baud, PortOpenReport* report) {
  Impl& d = *m_impl;
  // One port per link: an earlier port and its receive thread end before the new one opens.
  d.Close();
  d.portNo = PortNumberFromPath(path);
  d.portOpen = 0;
  auto line = OpenSerialPort(path, baud, report ? &report->failure : nullptr);
  if (!line) return 0;
  if (report) report->lineNotes = line->LineNotes();
  // The backend purged both queues; the marker tells whether a reply may still be on its way.
  // We own the line now, so a marker already there was left by an owner that did not close.
  auto lineMarker = std::make_unique<PortMarker>(path);
  const bool stale = lineMarker->Create();
  const Clock::time_point openedAt = Clock::now();
  if (d.Start(std::move(line), std::move(lineMarker)) != 1) return 0;
  if (stale) d.SettleLine(kOpenGuardUnits, kOpenGuardBoundUnits, openedAt);
  return 1;
}

int Link::OpenWith(std::unique_ptr<SerialPort> port) {
  m_impl->Close();
  return m_impl->Start(std::move(port), nullptr);
}

void Link::Close() { m_impl->Close(); }

int Link::PortOpen() const { return m_impl->portOpen; }
int Link::PortNo() const { return m_impl->portNo; }
void Link::SetPortNo(int portNo) { m_impl->portNo = portNo; }

bool Link::LineGone() const {
  // No thread watches a line its owner reads between exchanges: look at it now.
  m_impl->DrainQueued();
  return !m_impl->rxAlive.load(std::memory_order_acquire);
}

int Link::AdaptiveWaitUnits(std::uint8_t driveId, std::uint8_t command, int protocolUnits) const {
  const int learned = m_impl->LearnedWaitUnits(driveId, command);
  return learned == 0 ? protocolUnits : std::min(protocolUnits, learned);
}

Reply Link::Transact(std::uint8_t driveId, std::uint8_t command, const std::uint8_t* payload,
                     std::size_t payloadLength, int waitUnits, bool errorKeeping) {
  Impl& d = *m_impl;
  const int retries = IsIdempotentCommand(command) ? d.retries : 0;
  int result = 0;
  int fenceUnits = 0;  // set after a short time-out: the retry is fenced, not guarded
  bool guarded = false;
  // Inside a job, an answer that only the guard vouched for is proven by a fence before a
  // request of the same pair: a second answer to it still on its way then arrives as a stale
  // frame instead of answering that request.
  if (d.answerUnproven && PairKey(driveId, command) == d.unprovenPair && !d.lineUnsettled) {
    if (retries > 0 && !d.Fence(driveId, command, kFenceProtocolUnits)) {
      d.SettleLine(kQuietGuardUnits, kQuietGuardBoundUnits, d.unsettledSince);
      guarded = true;
    }
    d.answerUnproven = false;
  }
  for (int attempt = 0;; ++attempt) {
    // A reply still on its way for a failed exchange would otherwise answer this request.
    if (d.lineUnsettled) {
      if (fenceUnits == 0 || !d.Fence(driveId, command, fenceUnits)) {
        d.SettleLine(kQuietGuardUnits, kQuietGuardBoundUnits, d.unsettledSince);
        guarded = true;
      }
      d.lineUnsettled = false;
    }
    // Only a request that may be retried gets the short wait, and only its first attempt: a
    // drive that is really slow (a flash write) answers the retry's full wait.
    const int units =
        attempt == 0 && retries > 0 ? AdaptiveWaitUnits(driveId, command, waitUnits) : waitUnits;
    result = d.Exchange(driveId, command, payload, payloadLength, units);
    if (result == 1) break;
    d.MarkUnsettled();
    fenceUnits = units < waitUnits && result == 0 ? units : 0;
    if (attempt >= retries) break;
    d.stats.CountRetry(driveId);
  }
  if (result == 1) {
    // This answer came after everything sent before it; it is proven itself only when no
    // guard alone cleared the line for it.
    d.answerUnproven = guarded;
    d.unprovenPair = PairKey(driveId, command);
    if (guarded) d.unsettledSince = Clock::now();
  }
  if (errorKeeping && result != 1 && d.lastError == 0) d.lastError = kNoReplyError;
  Reply out;
  if (result == 1) {
    out = d.reply;
    // A refusal is a good reply that carries no data: it is neither a success nor a time-out.
    if (IsRefusalCode(out.status)) result = kDriveRefused;
  }
  out.result = result;
  return out;
}

std::uint8_t Link::ReplyId() const { return m_impl->replyId; }
std::uint8_t Link::ReplyStatus() const { return m_impl->reply.status; }
const Reply& Link::LastReply() const { return m_impl->reply; }
bool Link::CrcError() const { return m_impl->crcError; }
std::uint8_t Link::LastError() const { return m_impl->lastError; }
TxHistoryRecords Link::TxHistory() const { return m_impl->txHistory; }

LastFrameInfo Link::LastFrame() const {
  std::lock_guard<std::mutex> lock(m_impl->rxMutex);
  return m_impl->lastFrame;
}

std::uint32_t Link::StaleFrames() const {
  std::lock_guard<std::mutex> lock(m_impl->rxMutex);
  return m_impl->staleFrames;
}

void Link::SetErrorState(std::uint8_t lastError, std::uint8_t replyId, std::uint8_t replyStatus,
                         const TxHistoryRecords& history) {
  m_impl->lastError = lastError;
  m_impl->replyId = replyId;
  m_impl->reply.status = replyStatus;
  m_impl->txHistory = history;
}

LinkStatsSnapshot Link::Stats() const { return m_impl->stats.Snapshot(); }
void Link::ResetStats() { m_impl->stats.Reset(); }

void Link::SetWaitUnitMilliseconds(double ms) { m_impl->msPerUnit.store(ms); }
double Link::WaitUnitMilliseconds() const { return m_impl->msPerUnit.load(); }

void Link::SetLogSink(LogSink sink) { m_impl->logSink = std::move(sink); }
const LogSink& Link::GetLogSink() const { return m_impl->logSink; }

void Link::SetFrameTrace(FrameTraceSink sink) { m_impl->tracer.SetSink(std::move(sink)); }

void Link::Reset() {
  Impl& d = *m_impl;
  d.Close();
  d.logSink = nullptr;
  d.tracer.SetSink(nullptr);
  d.portNo = 0;
  d.portOpen = 0;
  d.reply = Reply{};
  d.replyId = 0;
  d.pendingMarker.store(0);
  d.crcError = false;
  d.lastError = 0;
  d.txHistory = {};
  d.lineUnsettled = false;
  d.answerUnproven = false;
  d.ForgetRoundTrips();
  d.retries = 0;
  d.stats.Reset();
  d.msPerUnit.store(kProtocolWaitUnitMilliseconds);
  d.history.Clear();
  std::lock_guard<std::mutex> lock(d.rxMutex);
  d.rx = Received{};
  d.outstanding = Outstanding{};
  d.staleFrames = 0;
  d.lastFrame = LastFrameInfo{};
  d.lastFrameId = 0;
}

StatusHistory& Link::History() { return m_impl->history; }
const StatusHistory& Link::History() const { return m_impl->history; }

JobRetryScope::JobRetryScope(Link& link, int retries)
    : m_link(link), m_previous(link.m_impl->retries) {
  link.m_impl->retries = std::clamp(retries, 0, 100);
}

JobRetryScope::~JobRetryScope() { m_link.m_impl->retries = m_previous; }

int JobRetryScope::Current(const Link& link) { return link.m_impl->retries; }

}  // namespace velmora
