#include "core/link/Link.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/link/FrameCodec.h"
#include "core/link/LinkStats.h"
#include "core/link/ReplyDecoder.h"
#include "core/platform/PortMarker.h"
#include "core/platform/SerialPortFactory.h"

namespace velmora {

int PortNo = 0;
int PortOpen = 0;
std::uint8_t RequestBuffer[kRequestBufferSize] = {};
std::uint8_t ReplyData[256] = {};
std::uint8_t ReplyId = 0;
std::size_t ReplyLength = 0;
std::uint8_t ReplyStatus = 0;
std::atomic<std::uint8_t> PendingMarker{0};
bool CrcError = false;
std::uint8_t LastError = 0;
std::array<TxRecord, 5> TxHistory{};

namespace {

// What the receive thread publishes at the end of each frame, guarded by g_rxMutex.
struct Received {
  std::uint8_t payload[256] = {};
  std::size_t length = 0;
  bool crcGood = false;
  std::uint8_t driveId = 0;
  LastFrameInfo info;
  std::chrono::steady_clock::time_point publishedAt;  // the end of a round trip
};

// The request a frame must echo (drive ID and command code) to answer it.
struct Outstanding {
  bool active = false;
  std::uint8_t driveId = 0;
  std::uint8_t command = 0;
};

std::mutex g_rxMutex;
std::condition_variable g_rxCv;
Received g_rx;
Outstanding g_outstanding;
std::uint32_t g_staleFrames = 0;
LastFrameInfo g_lastFrame;
std::uint8_t g_lastFrameId = 0;

std::unique_ptr<SerialPort> g_port;
std::thread g_rxThread;
std::atomic<double> g_msPerUnit{kProtocolWaitUnitMilliseconds};

using Clock = std::chrono::steady_clock;

// Kept by the receive thread for the late-reply guard: when bytes last came in, whether it
// still reads, and (set by the guard) that a frame broken off must be forgotten.
std::atomic<Clock::rep> g_lastByteTicks{0};
std::atomic<bool> g_rxAlive{false};
std::atomic<bool> g_resetDecoder{false};

// Main thread: set when an exchange failed (time-out, given-up bad CRC), so that what may
// still arrive for it is discarded before the next request and before the port closes.
bool g_lineUnsettled = false;
// Main thread: set when a request was answered after only the quiet guard had cleared the line.
// The guard proves nothing about a peer that stalled longer than it: the answer taken may have
// been the late one of an earlier attempt, and the attempt's own answer may still come and be
// taken for the next request with the same drive ID and command.
// Any good answer to another (drive ID, command) proves the line, as the link device answers in
// order; only a request of the same pair must be fenced first.
bool g_answerUnproven = false;
std::uint16_t g_unprovenPair = 0;
Clock::time_point g_unsettledSince;
std::unique_ptr<PortMarker> g_marker;

// Round trips of this link's good replies per (drive ID, command), and per command over every
// drive: the last kAdaptiveWindow, so one slow spell is forgotten after a window of quick
// replies. Main thread only, like Transact.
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
std::unordered_map<std::uint16_t, RoundTrips> g_roundTrips;
std::unordered_map<std::uint8_t, RoundTrips> g_commandTrips;

std::uint16_t PairKey(std::uint8_t driveId, std::uint8_t command) {
  return static_cast<std::uint16_t>(driveId << 8 | command);
}

void LearnRoundTrip(std::uint8_t driveId, std::uint8_t command, Clock::duration roundTrip) {
  g_roundTrips[PairKey(driveId, command)].Add(roundTrip);
  g_commandTrips[command].Add(roundTrip);
}

void ForgetRoundTrips() {
  g_roundTrips.clear();
  g_commandTrips.clear();
}

void ReceiveLoop(SerialPort* port) {
  ReplyDecoder decoder;
  std::uint8_t buffer[2048];
  for (;;) {
    const long n = port->WaitRead(buffer, sizeof buffer);
    if (n < 0) {
      // Closed, hung up or failed: stop; the waiting side times out.
      g_rxAlive.store(false, std::memory_order_release);
      std::lock_guard<std::mutex> lock(g_rxMutex);
      g_rxCv.notify_all();
      return;
    }
    if (n > 0) g_lastByteTicks.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    if (g_resetDecoder.exchange(false, std::memory_order_acq_rel)) decoder.Reset();
    for (long i = 0; i < n; ++i) {
      if (decoder.Feed(buffer[i]) != ReplyDecoder::Event::FrameEnd) continue;
      const bool good = decoder.CrcGood();
      bool answer = false;
      {
        std::lock_guard<std::mutex> lock(g_rxMutex);
        LastFrameInfo info;
        std::memcpy(info.raw, decoder.Raw(), sizeof info.raw);
        info.payloadLength = decoder.PayloadLength();
        info.receivedCrc = decoder.ReceivedCrc();
        info.computedCrc = decoder.ComputedCrc();
        g_lastFrame = info;
        g_lastFrameId = decoder.DriveId();
        // The link device echoes the request's ID and command: any other frame is a late
        // reply to an earlier request (or noise) and must not end this wait.
        answer = g_outstanding.active && decoder.DriveId() == g_outstanding.driveId &&
                 decoder.Command() == g_outstanding.command;
        if (answer) {
          g_rx.length = decoder.PayloadLength();
          std::memcpy(g_rx.payload, decoder.Payload(), g_rx.length);
          g_rx.crcGood = good;
          g_rx.driveId = decoder.DriveId();
          g_rx.info = info;
          g_rx.publishedAt = std::chrono::steady_clock::now();
          g_outstanding.active = false;
          PendingMarker.store(0, std::memory_order_release);
        } else {
          ++g_staleFrames;
        }
      }
      if (answer) g_rxCv.notify_all();
      // The rest of a read that carried a bad answer is dropped; a bad stale frame must not
      // take the real answer behind it along.
      if (answer && !good) break;
    }
  }
}

Clock::duration Units(int units) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::milli>(units * g_msPerUnit.load()));
}

// Discards what arrives until nothing has come for `quietUnits` since `since` or the last byte,
// whichever is later, or until `boundUnits` have passed (a babbling line must not hold the
// next request forever). True when the line went quiet, or can deliver nothing any more.
// Frames that end meanwhile answer no request and are counted as stale by the receive thread.
bool SettleLine(int quietUnits, int boundUnits, Clock::time_point since) {
  const Clock::duration quiet = Units(quietUnits);
  const Clock::time_point deadline = Clock::now() + Units(boundUnits);
  bool settled = false;
  {
    std::unique_lock<std::mutex> lock(g_rxMutex);
    for (;;) {
      if (!g_rxAlive.load(std::memory_order_acquire)) {
        settled = true;
        break;
      }
      const Clock::time_point lastByte(
          Clock::duration(g_lastByteTicks.load(std::memory_order_acquire)));
      const Clock::time_point quietEnd = std::max(since, lastByte) + quiet;
      const Clock::time_point now = Clock::now();
      if (now >= quietEnd) {
        settled = true;
        break;
      }
      if (now >= deadline) break;
      // Bytes that come meanwhile move the end; the wait just looks again when it is reached.
      g_rxCv.wait_until(lock, std::min(quietEnd, deadline));
    }
  }
  // A frame broken off by the quiet gap must not swallow the head of the next reply.
  g_resetDecoder.store(true, std::memory_order_release);
  return settled;
}

void MarkUnsettled() {
  g_lineUnsettled = true;
  g_unsettledSince = Clock::now();
}

// Starts the receive thread on `port`; the marker (may be null) stays with the link.
int StartLink(std::unique_ptr<SerialPort> port, std::unique_ptr<PortMarker> marker) {
  if (!port) return 0;
  g_port = std::move(port);
  g_marker = std::move(marker);
  g_lineUnsettled = false;
  g_answerUnproven = false;
  ForgetRoundTrips();
  g_lastByteTicks.store(Clock::now().time_since_epoch().count());
  g_resetDecoder.store(false);
  g_rxAlive.store(true);
  PortOpen = 1;
  try {
    g_rxThread = std::thread(ReceiveLoop, g_port.get());
  } catch (...) {
    g_rxAlive.store(false);
    PortOpen = 0;
    g_port.reset();
    if (g_marker) g_marker->Remove();
    g_marker.reset();
    return 0;
  }
  return 1;
}

}  // namespace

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

int OpenCommPort(const std::string& path, int baud, PortOpenReport* report) {
  // One port at a time: an earlier port and its receive thread end before the new one opens.
  CloseCommPort();
  PortNo = PortNumberFromPath(path);
  PortOpen = 0;
  auto port = OpenSerialPort(path, baud, report ? &report->failure : nullptr);
  if (!port) return 0;
  if (report) report->lineNotes = port->LineNotes();
  // The backend purged both queues; the marker tells whether a reply may still be on its way.
  // We own the line now, so a marker already there was left by an owner that did not close.
  auto marker = std::make_unique<PortMarker>(path);
  const bool stale = marker->Create();
  const Clock::time_point openedAt = Clock::now();
  if (StartLink(std::move(port), std::move(marker)) != 1) return 0;
  if (stale) SettleLine(kOpenGuardUnits, kOpenGuardBoundUnits, openedAt);
  return 1;
}

int OpenCommPortWith(std::unique_ptr<SerialPort> port) {
  CloseCommPort();
  return StartLink(std::move(port), nullptr);
}

void CloseCommPort() {
  if (!g_port) return;
  bool quiet = true;
  if (g_lineUnsettled || g_answerUnproven)
    quiet = SettleLine(kQuietGuardUnits, kQuietGuardBoundUnits, g_unsettledSince);
  g_lineUnsettled = false;
  g_answerUnproven = false;
  PortOpen = 0;
  // Removed while the line is still ours, so no next owner's marker is ever taken away.
  if (g_marker && quiet) g_marker->Remove();
  g_marker.reset();
  g_port->Interrupt();
  if (g_rxThread.joinable()) g_rxThread.join();
  g_port.reset();
}

bool LineGone() { return !g_rxAlive.load(std::memory_order_acquire); }

void WriteFrame(std::size_t payloadLength, const std::uint8_t* payload, std::uint8_t driveId,
                std::uint8_t command) {
  std::uint8_t frame[kFrameBufferSize];
  const std::size_t n = EncodeFrame(frame, payloadLength, payload, driveId, command);
  if (n == 0 || !g_port) return;
  g_port->Write(frame, n);
}

int WaitReply(int waitUnits, std::uint8_t command) {
  CrcError = false;
  if (waitUnits < 0) waitUnits = 0;
  for (std::size_t i = TxHistory.size() - 1; i > 0; --i) TxHistory[i] = TxHistory[i - 1];
  const auto limitMs = static_cast<std::uint32_t>(2 * waitUnits);
  TxHistory[0] = TxRecord{command, limitMs, 0};

  const auto wait = std::chrono::duration<double, std::milli>(waitUnits * g_msPerUnit.load());
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(wait);

  std::unique_lock<std::mutex> lock(g_rxMutex);
  const bool ended = g_rxCv.wait_until(lock, deadline, [] {
    return PendingMarker.load(std::memory_order_acquire) == 0;
  });
  ReplyId = g_lastFrameId;
  if (!ended) {
    TxHistory[0].result = 3;
    return 0;
  }
  if (!g_rx.crcGood) {
    CrcError = true;
    TxHistory[0].result = 3;
    return 0;
  }
  std::memset(ReplyData + 1, 0, sizeof ReplyData - 1);
  if (g_rx.length > 1) std::memcpy(ReplyData + 1, g_rx.payload + 1, g_rx.length - 1);
  ReplyLength = g_rx.length;
  ReplyStatus = g_rx.length > 0 ? g_rx.payload[0] : 0;
  TxHistory[0].result = 2;
  return 1;
}

namespace {

// One request and its wait, sent again once after a bad CRC (up to `attempts` frames):
// 1, 0 or -1 (CrcError set).
int Exchange(std::uint8_t driveId, std::uint8_t command, std::size_t payloadLength,
             int waitUnits, int attempts = 2) {
  int result = 0;
  // The marker must be non-zero while a request is outstanding, even for command code 0
  // (a raw request); the history still records the command code itself.
  const std::uint8_t marker = command != 0 ? command : 0xFF;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    {
      std::lock_guard<std::mutex> lock(g_rxMutex);
      g_outstanding = Outstanding{true, driveId, command};
    }
    PendingMarker.store(marker, std::memory_order_release);
    CountLinkRequest(driveId, attempt > 0);
    const auto sentAt = std::chrono::steady_clock::now();
    WriteFrame(payloadLength, RequestBuffer, driveId, command);
    const bool stillPending = PendingMarker.load(std::memory_order_acquire) != 0;
    result = WaitReply(waitUnits, stillPending ? command : 0);
    if (result == 1 || CrcError) {
      std::chrono::steady_clock::time_point publishedAt;
      {
        // Nothing is published again before the next request is outstanding.
        std::lock_guard<std::mutex> lock(g_rxMutex);
        publishedAt = g_rx.publishedAt;
      }
      CountLinkReply(driveId, result == 1, result == 1 && IsRefusalCode(ReplyStatus),
                     publishedAt - sentAt);
      if (result == 1) LearnRoundTrip(driveId, command, publishedAt - sentAt);
    } else {
      CountLinkTimeout(driveId);
    }
    if (result == 1 || !CrcError) break;
  }
  {
    std::lock_guard<std::mutex> lock(g_rxMutex);
    g_outstanding.active = false;
  }
  return CrcError ? -1 : result;
}

// Fence commands: requests without payload (RequestBuffer stays as the retry needs it) that
// read only, and that the link device answers for any drive ID it relays to.
constexpr std::uint8_t kFenceCommand = 18;  // GetSlaveInfo

// The fence's drive ID: the same drive, or for a slave-info request a neighbouring ID (1 ... 99,
// never the same), since the link device answers slave info for every ID, present or not, and
// nothing else for an empty one.
std::uint8_t FenceDriveId(std::uint8_t driveId, std::uint8_t failedCommand) {
  if (failedCommand != kFenceCommand) return driveId;
  return static_cast<std::uint8_t>(driveId % 99 + 1);
}

// The learned first wait of a pair, uncapped (at most about 1e9 units); 0 without samples.
// A pair without its own samples takes those of its command on the other drives of this
// link: the same link device relays the same request, so a sweep over many drives that asks
// each only once or twice (a scan) needs no protocol-long wait for a lost reply.
int LearnedWaitUnits(std::uint8_t driveId, std::uint8_t command) {
  const RoundTrips* samples = nullptr;
  const auto pair = g_roundTrips.find(PairKey(driveId, command));
  if (pair != g_roundTrips.end() && pair->second.count >= kAdaptiveMinSamples) {
    samples = &pair->second;
  } else {
    const auto any = g_commandTrips.find(command);
    if (any != g_commandTrips.end() && any->second.count >= kAdaptiveMinSamples)
      samples = &any->second;
  }
  if (samples == nullptr) return 0;
  Clock::duration longest{0};
  for (int i = 0; i < samples->count; ++i)
    longest = std::max(longest, samples->last[static_cast<std::size_t>(i)]);
  const double ms = std::chrono::duration<double, std::milli>(longest).count();
  // Clamped as a double: a stalled sample must not overflow the int.
  const double units = std::min(1e9, kAdaptiveFactor * ms / g_msPerUnit.load());
  return std::max(kAdaptiveFloorUnits, static_cast<int>(units) + 1);
}

constexpr int kFenceProtocolUnits = 500;  // both fence commands' wait

// After a short time-out: one request of another command to the same drive. The link device
// relays one request at a time and answers in order, so once the fence's answer is in, the
// failed request's reply has come (and was discarded as stale: it does not echo the fence's
// command) or never will. Only a good answer to the fence's first frame counts: after a bad
// CRC the frame could have been a damaged stray, and a resend would leave a second answer in
// flight. True when the line is known clear.
bool Fence(std::uint8_t driveId, std::uint8_t failedCommand, int shortUnits) {
  const std::uint8_t fenceId = FenceDriveId(driveId, failedCommand);
  // Its own learned wait, else that of the request it follows (same line).
  int units = LearnedWaitUnits(fenceId, kFenceCommand);
  if (units == 0) units = shortUnits;
  // A reply whose length byte was damaged can hold the decoder inside a frame that never
  // ends; the fence's answer must start on a clean decoder.
  g_resetDecoder.store(true, std::memory_order_release);
  return Exchange(fenceId, kFenceCommand, 0, std::min(units, kFenceProtocolUnits), 1) == 1;
}

}  // namespace

int AdaptiveWaitUnits(std::uint8_t driveId, std::uint8_t command, int protocolUnits) {
  const int learned = LearnedWaitUnits(driveId, command);
  return learned == 0 ? protocolUnits : std::min(protocolUnits, learned);
}

int Transact(std::uint8_t driveId, std::uint8_t command, std::size_t payloadLength,
             int waitUnits, bool errorKeeping) {
  const int retries = IsIdempotentCommand(command) ? JobRetryScope::Current() : 0;
  int result = 0;
  int fenceUnits = 0;  // set after a short time-out: the retry is fenced, not guarded
  bool guarded = false;
  // Inside a job, an answer that only the guard vouched for is proven by a fence before a
  // request of the same pair: a second answer to it still on its way then arrives as a stale
  // frame instead of answering that request.
  if (g_answerUnproven && PairKey(driveId, command) == g_unprovenPair && !g_lineUnsettled) {
    if (retries > 0 && !Fence(driveId, command, kFenceProtocolUnits)) {
      SettleLine(kQuietGuardUnits, kQuietGuardBoundUnits, g_unsettledSince);
      guarded = true;
    }
    g_answerUnproven = false;
  }
  for (int attempt = 0;; ++attempt) {
    // A reply still on its way for a failed exchange would otherwise answer this request.
    if (g_lineUnsettled) {
      if (fenceUnits == 0 || !Fence(driveId, command, fenceUnits)) {
        SettleLine(kQuietGuardUnits, kQuietGuardBoundUnits, g_unsettledSince);
        guarded = true;
      }
      g_lineUnsettled = false;
    }
    // Only a request that may be retried gets the short wait, and only its first attempt: a
    // drive that is really slow (a flash write) answers the retry's full wait.
    const int units =
        attempt == 0 && retries > 0 ? AdaptiveWaitUnits(driveId, command, waitUnits) : waitUnits;
    result = Exchange(driveId, command, payloadLength, units);
    if (result == 1) break;
    MarkUnsettled();
    fenceUnits = units < waitUnits && result == 0 ? units : 0;
    if (attempt >= retries) break;
    CountLinkRetry(driveId);
  }
  if (result == 1) {
    // This answer came after everything sent before it; it is proven itself only when no
    // guard alone cleared the line for it.
    g_answerUnproven = guarded;
    g_unprovenPair = PairKey(driveId, command);
    if (guarded) g_unsettledSince = Clock::now();
  }
  if (errorKeeping && result != 1 && LastError == 0) LastError = kNoReplyError;
  // A refusal is a good reply that carries no data: it is neither a success nor a time-out.
  if (result == 1 && IsRefusalCode(ReplyStatus)) result = kDriveRefused;
  return result;
}

LastFrameInfo LastFrame() {
  std::lock_guard<std::mutex> lock(g_rxMutex);
  return g_lastFrame;
}

std::uint32_t StaleFrames() {
  std::lock_guard<std::mutex> lock(g_rxMutex);
  return g_staleFrames;
}

void SetWaitUnitMilliseconds(double ms) { g_msPerUnit.store(ms); }
double WaitUnitMilliseconds() { return g_msPerUnit.load(); }

void ResetLinkState() {
  CloseCommPort();
  PortNo = 0;
  PortOpen = 0;
  std::memset(RequestBuffer, 0, sizeof RequestBuffer);
  std::memset(ReplyData, 0, sizeof ReplyData);
  ReplyId = 0;
  ReplyLength = 0;
  ReplyStatus = 0;
  PendingMarker.store(0);
  CrcError = false;
  LastError = 0;
  TxHistory = {};
  g_lineUnsettled = false;
  g_answerUnproven = false;
  ForgetRoundTrips();
  std::lock_guard<std::mutex> lock(g_rxMutex);
  g_rx = Received{};
  g_outstanding = Outstanding{};
  g_staleFrames = 0;
  g_lastFrame = LastFrameInfo{};
  g_lastFrameId = 0;
}

}  // namespace velmora
