/*
 * Runs a simulated link device, with drives behind it, on a pseudo-terminal or a serial port. A
 * serving thread reads bytes and feeds a frame decoder. For each finished frame it calls Serve
 * under the mutex, which brings the drives up to time, gets the answer from the addressed drive or
 * the link device's boot loader, picks a transmission fault, logs and counts the request, and
 * returns the bytes to send. The thread then holds the reply until latency plus wire time have
 * passed. Public accessors take the same mutex, and those that read drive state call Sync first.
 */
#include "sim/SimBus.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "sim/SimConsole.h"
#include "sim/SimDrive.h"
#include "sim/SimBootLoader.h"
#include "sim/SimLine.h"
#include "sim/SimProtocol.h"
#include "sim/SimStateFile.h"
#include "core/link/FrameCodec.h"
#include "core/link/ReplyDecoder.h"
#include "core/link/SerialPort.h"
#include "core/platform/SerialPortFactory.h"

namespace velmora::sim {
namespace {

// std::mt19937 (the same parameters, so the same faults for a seed) on a result type of its
// own. A static Windows Qt was compiled against its own copy of std::mt19937's code and relies on
// which registers that copy leaves alone; when the linker keeps this file's copy instead,
// QRandomGenerator writes through a clobbered pointer. A distinct type shares no code with Qt.
using SimRandom =
    std::mersenne_twister_engine<unsigned long long, 32, 624, 397, 31, 0x9908b0df, 11,
                                 0xffffffff, 7, 0x9d2c5680, 15, 0xefc60000, 18, 1812433253>;

// The request log keeps at most this many entries; Record drops the oldest first.
constexpr std::size_t kMaxLog = 4096;
// A noise fault puts from 1 to this many stray bytes before the reply.
constexpr int kMaxNoiseBytes = 4;
constexpr auto kFrameGap = std::chrono::milliseconds(100);  // longer than any byte gap in a frame
constexpr auto kWakeMargin = std::chrono::microseconds(150);  // a timer wake-up comes this late at most

// A serial port of this machine, one end of a linked pair: the simulator serves it through
// core's own port code, and the client opens the other end.
class SerialLine final : public SimLine {
 public:
  SerialLine(std::unique_ptr<SerialPort> port, std::string clientPath)
      : m_port(std::move(port)), m_clientPath(std::move(clientPath)) {}

  const std::string& ClientPath() const override { return m_clientPath; }
  long Read(std::uint8_t* buffer, std::size_t capacity) override {
    return m_port->WaitRead(buffer, capacity);
  }
  // True when the deadline passed, false when Wake ran first; the predicate also catches a Wake
  // that came before the wait began.
  bool WaitUntil(Clock::time_point deadline) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_wake.wait_until(lock, deadline, [this] { return m_stopped; });
  }
  void Write(const std::uint8_t* data, std::size_t length) override { m_port->Write(data, length); }
  // The flag is set under the lock before notifying, so a waiter that is between its check and its
  // sleep still sees it; Interrupt also breaks a blocking read on the port.
  void Wake() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopped = true;
    }
    m_wake.notify_all();
    m_port->Interrupt();
  }

 private:
  std::unique_ptr<SerialPort> m_port;
  std::string m_clientPath;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopped = false;
};

}  // namespace

struct SimBus::Impl {
  struct Slot {
    std::unique_ptr<SimDrive> drive;
    bool plugged = true;
  };

  SimOptions options;
  std::atomic<int> latencyMs{0};  // options.latencyMs, changed by SetLatency
  mutable std::mutex mutex;
  // Drives by ID. An unplugged drive keeps its slot and state, but Answer treats it as absent and
  // Sync does not advance it.
  std::map<int, Slot> drives;
  // ROM copies by drive ID, loaded from and saved to the state file; AddDrive starts a drive from
  // its entry.
  std::map<int, SimRom> roms;
  SimBootLoader linkBoot{SimBootLoader::Kind::LinkDevice, true};
  bool linkOn = true;
  double drop = 0, corrupt = 0, noise = 0;
  // Deterministic faults still to apply, set by DropNext, CorruptNext and NoiseNext.
  int dropNext = 0, corruptNext = 0, noiseNext = 0;
  SimRandom rng;
  std::deque<SimRequest> log;
  // Indexed by the request's drive ID byte, so each of the 256 IDs has a slot.
  std::array<SimCounts, 256> counts{};
  Clock::time_point lastSync = Clock::now();
  // Time the manual clock has been advanced by; it measures the line's quiet gaps as well.
  std::atomic<std::int64_t> manualMicroseconds{0};
  std::atomic<std::size_t> bytesReceived{0};
  std::atomic<std::size_t> wireBytes{0};

  std::unique_ptr<SimLine> line;
  std::thread thread;
  bool started = false;

  // The generator is seeded from options.seed, so the same seed and the same requests give the
  // same faults.
  explicit Impl(SimOptions o) : options(std::move(o)), rng(options.seed) {
    latencyMs = options.latencyMs;
    drop = options.drop;
    corrupt = options.corrupt;
    noise = options.noise;
  }

  SimDriveConfig ConfigFor(int id) const {
    SimDriveConfig c;
    c.id = id;
    c.version = options.version;
    c.motor = options.motor;
    c.resetOnDownload = options.resetOnDownload;
    // A drive has a boot loader unless its ID is listed in noBootloader.
    c.bootloader = std::find(options.noBootloader.begin(), options.noBootloader.end(), id) ==
                   options.noBootloader.end();
    return c;
  }

  // Replaces any existing slot for the ID with a fresh, plugged drive, built from its saved ROM or
  // from the defaults.
  void AddDrive(int id) {
    auto it = roms.find(id);
    const SimRom rom = it != roms.end() ? it->second : SimRom::Defaults();
    drives[id] = Slot{std::make_unique<SimDrive>(ConfigFor(id), rom), true};
  }

  // Steady clock: the drives catch up with real time before anything looks at them.
  void Sync() {
    if (options.manualClock) return;
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - lastSync).count();
    lastSync = now;
    // Only plugged drives advance, so an unplugged drive's time stands still; callers hold the
    // mutex.
    if (seconds <= 0) return;
    for (auto& [id, slot] : drives)
      if (slot.plugged) slot.drive->Advance(seconds);
  }

  // Only the link device's boot-loader codes are served; anything else sent to ID 0 gets
  // UnknownCommand.
  SimReply LinkDevice(std::uint8_t command, const std::uint8_t* p, std::size_t length) {
    SimReply r;
    if (linkBoot.Handles(command)) {
      linkBoot.Handle(command, p, length, r);
      return r;
    }
    r.Put8(drive_error::UnknownCommand);
    return r;
  }

  // The boot loader of a drive or (ID 0) of the link device; null when there is none.
  SimBootLoader* BootLoaderOf(int id) {
    if (id == kSimLinkDeviceId) return &linkBoot;
    auto it = drives.find(id);
    return it == drives.end() ? nullptr : &it->second.drive->BootLoader();
  }

  // What the link device answers to one decoded frame; false when it stays silent.
  bool Answer(const ReplyDecoder& frame, SimReply& reply) {
    if (!linkOn) return false;
    const int id = frame.DriveId();
    const std::uint8_t command = frame.Command();
    const std::uint8_t* payload = frame.Payload();
    const std::size_t length = frame.PayloadLength();
    // IDs above kSimMaxDriveId get no answer at all, even for a bad CRC.
    if (id > kSimMaxDriveId) return false;
    Slot* slot = nullptr;
    if (id != kSimLinkDeviceId) {
      auto it = drives.find(id);
      if (it != drives.end() && it->second.plugged) slot = &it->second;
    }
    // A bad CRC is answered with CrcError only by something that exists: the link device or a
    // plugged drive.
    if (!frame.CrcGood()) {
      if (id != kSimLinkDeviceId && !slot) return false;
      reply = SimReply{};
      reply.Put8(drive_error::CrcError);
      return true;
    }
    if (id == kSimLinkDeviceId) {
      reply = LinkDevice(command, payload, length);
      return reply.delivery != SimDelivery::Silent;
    }
    // For an absent or unplugged drive, the link device answers only an empty GetSlaveInfo, with
    // Accepted and five zero bytes; any other request stays unanswered.
    if (!slot) {
      if (command != cmd::GetSlaveInfo || length != 0) return false;
      reply = SimReply{};
      reply.Put8(drive_error::Accepted);
      for (int i = 0; i < 5; ++i) reply.Put8(0);  // no drive at this ID
      return true;
    }
    reply = slot->drive->Handle(command, payload, length);
    if (reply.delivery == SimDelivery::Silent) return false;
    // A saved ROM and every table item written (they go to ROM at once) reach the state file.
    if ((command == cmd::SaveAll || command == cmd::SetTableItem) &&
        reply.Status() == drive_error::Accepted && !options.statePath.empty()) {
      roms[id] = slot->drive->Rom();
      // A save failure is only printed; the reply still goes out.
      std::string error;
      if (!SaveSimState(options.statePath, roms, &error))
        std::fprintf(stderr, "velmora-sim: %s\n", error.c_str());
    }
    return true;
  }

  // The deterministic counters come first, one consumed per reply, in the order drop, corrupt,
  // noise. After that each probability is tested against its own draw; for example, drop 0.1 drops
  // when a < 0.1. It is called only for answered requests, so silent ones consume neither counters
  // nor draws.
  SimRequest::Fault PickFault() {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double a = u(rng), b = u(rng), c = u(rng);  // always three draws: runs stay repeatable
    if (dropNext > 0) {
      --dropNext;
      return SimRequest::Fault::Dropped;
    }
    if (corruptNext > 0) {
      --corruptNext;
      return SimRequest::Fault::Corrupted;
    }
    if (noiseNext > 0) {
      --noiseNext;
      return SimRequest::Fault::Noise;
    }
    if (a < drop) return SimRequest::Fault::Dropped;
    if (b < corrupt) return SimRequest::Fault::Corrupted;
    if (c < noise) return SimRequest::Fault::Noise;
    return SimRequest::Fault::None;
  }

  void Record(SimRequest request) {
    SimCounts& c = counts[request.driveId];
    ++c.requests;
    // No status means nothing was answered, which counts as silent. A dropped reply counts as
    // dropped, not as a reply; corrupted and noisy ones count as replies as well.
    if (request.status < 0) {
      ++c.silent;
    } else if (request.fault == SimRequest::Fault::Dropped) {
      ++c.dropped;
    } else {
      ++c.replies;
      if (request.fault == SimRequest::Fault::Corrupted) ++c.corrupted;
      if (request.fault == SimRequest::Fault::Noise) ++c.noise;
    }
    if (log.size() >= kMaxLog) log.pop_front();
    log.push_back(std::move(request));
  }

  // Builds the bytes to send for one frame; empty when nothing goes out.
  std::size_t Serve(const ReplyDecoder& frame, std::uint8_t (&out)[kFrameBufferSize + 8],
                    std::size_t& requestBytes) {
    std::lock_guard<std::mutex> lock(mutex);
    Sync();
    SimRequest request;
    request.driveId = frame.DriveId();
    request.command = frame.Command();
    request.payload.assign(frame.Payload(), frame.Payload() + frame.PayloadLength());
    request.crcGood = frame.CrcGood();

    // The request is encoded again only to learn its size on the wire; the buffer is then reused
    // for the reply.
    std::uint8_t encoded[kFrameBufferSize];
    requestBytes = EncodeFrame(encoded, frame.PayloadLength(), frame.Payload(), frame.DriveId(),
                               frame.Command());

    SimReply reply;
    std::size_t n = 0;
    if (Answer(frame, reply)) {
      request.status = reply.Status();
      request.fault = PickFault();
      // A boot loader's delivery for this write overrides the random pick.
      if (reply.delivery == SimDelivery::DropReply) request.fault = SimRequest::Fault::Dropped;
      if (reply.delivery == SimDelivery::CorruptReply) request.fault = SimRequest::Fault::Corrupted;
      const std::size_t size =
          EncodeFrame(encoded, reply.length, reply.bytes.data(), frame.DriveId(), frame.Command());
      if (request.fault == SimRequest::Fault::Noise) {
        // Stray bytes go before the frame; out has room for them beyond kFrameBufferSize.
        std::uniform_int_distribution<int> count(1, kMaxNoiseBytes);
        std::uniform_int_distribution<int> value(0, 255);
        for (int i = count(rng); i > 0; --i) {
          int b = value(rng);
          if (b == 0xBB) b = 0x55;  // a stray start byte would open a frame of its own
          out[n++] = static_cast<std::uint8_t>(b);
        }
      }
      // A dropped reply sends nothing, but the request still counts toward wireBytes.
      if (request.fault != SimRequest::Fault::Dropped) {
        std::memcpy(out + n, encoded, size);
        if (request.fault == SimRequest::Fault::Corrupted) out[n + size - 4] ^= 0x5A;  // CRC low
        n += size;
      }
    }
    wireBytes += requestBytes + n;
    Record(std::move(request));
    return n;
  }

  // The clock that measures gaps on the line: the manual one when the test drives time.
  Clock::time_point LineNow() const {
    if (!options.manualClock) return Clock::now();
    return Clock::time_point(std::chrono::microseconds(manualMicroseconds.load()));
  }

  // A negative read or a failed wait ends the serving thread.
  void Run() {
    line->OnServeThread();
    ReplyDecoder decoder;
    std::uint8_t buffer[1024];
    Clock::time_point lastByte = LineNow();
    for (;;) {
      const long n = line->Read(buffer, sizeof buffer);
      const Clock::time_point arrival = Clock::now();
      if (n < 0) return;
      if (n == 0) continue;
      // A frame broken off (a client closed the line mid-request) must not swallow the next one.
      const Clock::time_point lineTime = LineNow();
      // Under a manual clock the gap counts only AdvanceClock time, so a test must advance the
      // clock past kFrameGap to end a broken frame.
      if (decoder.InFrame() && lineTime - lastByte > kFrameGap) decoder.Reset();
      lastByte = lineTime;
      bytesReceived += static_cast<std::size_t>(n);
      for (long i = 0; i < n; ++i) {
        if (decoder.Feed(buffer[i]) != ReplyDecoder::Event::FrameEnd) continue;
        std::uint8_t out[kFrameBufferSize + 8];
        std::size_t requestBytes = 0;
        const std::size_t length = Serve(decoder, out, requestBytes);
        // Request and reply together take their wire time (10 bits a byte) before the
        // reply is complete, plus the fixed turnaround.
        auto deadline = arrival + std::chrono::milliseconds(latencyMs.load());
        // The deadline counts from when the read holding the frame's end returned, not from when
        // Serve finished. At 115200 baud, a 10-byte request and a 20-byte reply add 300 bits,
        // about 2.6 ms.
        if (options.baud > 0) {
          const double seconds = (requestBytes + length) * 10.0 / options.baud;
          deadline += std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(seconds));
        }
        // With nothing to send, the deadline is not waited for.
        if (length == 0) continue;
        // Sleep to just short of the deadline, then yield until it: a timer wake-up alone comes
        // late by tens of microseconds, a noticeable share of a 2 ms exchange.
        if (!line->WaitUntil(deadline - kWakeMargin)) return;
        while (Clock::now() < deadline) std::this_thread::yield();
        line->Write(out, length);
      }
    }
  }
};

// IDs outside 1 to kSimMaxDriveId are skipped; a repeated ID replaces its earlier drive.
SimBus::SimBus(SimOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {
  for (int id : m_impl->options.drives)
    if (id >= 1 && id <= kSimMaxDriveId) m_impl->AddDrive(id);
}

SimBus::~SimBus() { Stop(); }

// Calling Start again while running does nothing and reports success.
bool SimBus::Start(std::string* error) {
  Impl& d = *m_impl;
  if (d.started) return true;
  const auto fail = [&](const std::string& text) {
    if (error) *error = text;
    d.line.reset();
    return false;
  };
  // With a state file, the drives are rebuilt after loading so each starts from its saved ROM;
  // assigning to existing keys keeps the loop's iterators valid.
  if (!d.options.statePath.empty()) {
    std::lock_guard<std::mutex> lock(d.mutex);
    std::string problem;
    if (!LoadSimState(d.options.statePath, d.roms, &problem)) return fail(problem);
    for (auto& [id, slot] : d.drives) d.AddDrive(id);
  }
  if (d.options.linePort.empty()) {
    d.line = OpenPseudoTerminalLine(error);
    if (!d.line) return false;
  } else {
    // An unsupported baud, 0 included, opens the port at 115200; Run still paces by options.baud.
    const int baud = IsSupportedBaud(d.options.baud) ? d.options.baud : 115200;
    std::string problem;
    std::unique_ptr<SerialPort> port = OpenSerialPort(d.options.linePort, baud, &problem);
    if (!port) return fail(d.options.linePort + ": " + problem);
    d.line = std::make_unique<SerialLine>(std::move(port), d.options.peerPort);
  }
  // Time before Start does not count toward the drives' motion.
  d.lastSync = Clock::now();
  // The thread holds a reference to Impl, which lives until the destructor's Stop has joined the
  // thread.
  d.thread = std::thread([&d] { d.Run(); });
  d.started = true;
  return true;
}

void SimBus::Stop() {
  Impl& d = *m_impl;
  if (!d.started) return;
  // Wake comes first so that a blocked read or wait returns; the line is reset only after the
  // join, since the thread uses it.
  d.line->Wake();
  if (d.thread.joinable()) d.thread.join();
  d.line.reset();
  d.started = false;
}

const std::string& SimBus::SlavePath() const {
  // A static empty string keeps the returned reference valid when there is no line.
  static const std::string none;
  return m_impl->line ? m_impl->line->ClientPath() : none;
}

std::string SimBus::Console(const std::string& line) { return RunConsoleCommand(*this, line); }

void SimBus::AdvanceClock(int milliseconds) {
  if (milliseconds <= 0) return;
  // The counter moves before the lock is taken. Under a steady clock, Sync first adds real time
  // and the drives then get these milliseconds on top; 1500 ms advances each plugged drive by 1.5
  // s.
  m_impl->manualMicroseconds += std::int64_t{milliseconds} * 1000;
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->Sync();
  for (auto& [id, slot] : m_impl->drives)
    if (slot.plugged) slot.drive->Advance(milliseconds / 1000.0);
}

bool SimBus::RaiseAlarm(int driveId, int code) {
  if (code < 0 || code > 255) return false;
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  auto it = m_impl->drives.find(driveId);
  // Unplugged drives can take an alarm too; only the ID must exist.
  if (it == m_impl->drives.end()) return false;
  m_impl->Sync();
  it->second.drive->RaiseAlarm(static_cast<std::uint8_t>(code));
  return true;
}

bool SimBus::SetInput(int driveId, int input, bool on) {
  // Inputs are numbered from 0 up to, but not including, kSimTerminalCount minus
  // kSimFirstInputTerminal.
  if (input < 0 || input >= kSimTerminalCount - kSimFirstInputTerminal) return false;
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  auto it = m_impl->drives.find(driveId);
  if (it == m_impl->drives.end()) return false;
  m_impl->Sync();
  it->second.drive->SetInput(input, on);
  return true;
}

bool SimBus::Unplug(int driveId) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  auto it = m_impl->drives.find(driveId);
  if (it == m_impl->drives.end()) return false;
  // Synced first, so the drive's time runs up to the moment it is unplugged.
  m_impl->Sync();
  it->second.plugged = false;
  return true;
}

bool SimBus::Plug(int driveId) {
  // An unknown ID in range is added as a new plugged drive; an already plugged drive is left as it
  // is.
  if (driveId < 1 || driveId > kSimMaxDriveId) return false;
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->Sync();
  auto it = m_impl->drives.find(driveId);
  if (it == m_impl->drives.end()) {
    m_impl->AddDrive(driveId);
    return true;
  }
  if (!it->second.plugged) {
    it->second.plugged = true;
    it->second.drive->PowerCycle();  // powered up again: working copies from ROM
  }
  return true;
}

void SimBus::SetLinkOn(bool on) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->linkOn = on;
}

void SimBus::SetFaults(double drop, double corrupt, double noise) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // Probabilities are clamped to the range 0 to 1.
  m_impl->drop = std::clamp(drop, 0.0, 1.0);
  m_impl->corrupt = std::clamp(corrupt, 0.0, 1.0);
  m_impl->noise = std::clamp(noise, 0.0, 1.0);
}

// Atomic, with no lock: Run reads it for each reply's deadline.
void SimBus::SetLatency(int milliseconds) { m_impl->latencyMs = std::max(0, milliseconds); }

void SimBus::GetFaults(double& drop, double& corrupt, double& noise) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  drop = m_impl->drop;
  corrupt = m_impl->corrupt;
  noise = m_impl->noise;
}

// Sets the count rather than adding to it; negative counts become 0.
void SimBus::DropNext(int count) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->dropNext = std::max(0, count);
}
void SimBus::CorruptNext(int count) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->corruptNext = std::max(0, count);
}
void SimBus::NoiseNext(int count) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->noiseNext = std::max(0, count);
}

std::optional<SimDriveState> SimBus::Drive(int driveId) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  auto it = m_impl->drives.find(driveId);
  if (it == m_impl->drives.end()) return std::nullopt;
  m_impl->Sync();
  SimDriveState s = it->second.drive->State();
  s.plugged = it->second.plugged;
  return s;
}

std::vector<int> SimBus::DriveIds() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  std::vector<int> ids;
  for (const auto& [id, slot] : m_impl->drives) ids.push_back(id);
  return ids;
}

std::vector<SimRequest> SimBus::Requests() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return {m_impl->log.begin(), m_impl->log.end()};
}

void SimBus::ClearRequests() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->log.clear();
}

std::size_t SimBus::BytesReceived() const { return m_impl->bytesReceived.load(); }
std::size_t SimBus::WireBytes() const { return m_impl->wireBytes.load(); }

SimCounts SimBus::Counts(int driveId) const {
  if (driveId < 0 || driveId > 255) return {};
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->counts[static_cast<std::size_t>(driveId)];
}

SimCounts SimBus::TotalCounts() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  SimCounts t;
  for (const SimCounts& c : m_impl->counts) {
    t.requests += c.requests;
    t.replies += c.replies;
    t.dropped += c.dropped;
    t.corrupted += c.corrupted;
    t.noise += c.noise;
    t.silent += c.silent;
  }
  return t;
}

std::string SimBus::CountsText() const {
  auto line = [](const char* who, const SimCounts& c) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s: requests %llu, replies %llu, dropped %llu, corrupted %llu, noise %llu, "
                  "silent %llu\n",
                  who, static_cast<unsigned long long>(c.requests),
                  static_cast<unsigned long long>(c.replies),
                  static_cast<unsigned long long>(c.dropped),
                  static_cast<unsigned long long>(c.corrupted),
                  static_cast<unsigned long long>(c.noise),
                  static_cast<unsigned long long>(c.silent));
    return std::string(text);
  };
  std::string text;
  for (int id = 0; id <= 255; ++id) {
    const SimCounts c = Counts(id);
    if (c.requests == 0) continue;
    text += line(("id " + std::to_string(id)).c_str(), c);
  }
  text += line("total", TotalCounts());
  // Only IDs that have seen a request get a line, and the total line is always there, so this
  // removes just its newline.
  text.pop_back();
  return text;
}

std::vector<std::uint32_t> SimBus::LinkFlash() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->linkBoot.Flash().Words();
}

bool SimBus::SetBootFaults(int driveId, const SimBootFaults& faults) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  SimBootLoader* boot = m_impl->BootLoaderOf(driveId);
  if (boot == nullptr) return false;
  boot->SetFaults(faults);
  return true;
}

std::optional<SimBootFaults> SimBus::BootFaults(int driveId) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  SimBootLoader* boot = m_impl->BootLoaderOf(driveId);
  if (boot == nullptr) return std::nullopt;
  return boot->Faults();
}

std::string SimBus::Summary() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  Impl& d = *m_impl;
  d.Sync();
  char line[256];
  std::snprintf(line, sizeof line, "link %s, faults drop %g corrupt %g noise %g\n",
                d.linkOn ? "on" : "off", d.drop, d.corrupt, d.noise);
  std::string text = line;
  for (const auto& [id, slot] : d.drives) {
    const SimDriveState s = slot.drive->State();
    char item[16] = "none";
    // The running item is shown as a number, or as none when it is kSimNoItem.
    if (s.runningItem != kSimNoItem) std::snprintf(item, sizeof item, "%u", s.runningItem);
    std::snprintf(line, sizeof line,
                  "drive %d: %s, Ver%d.%d.%d, motor %d, servo %s, pos %d, vel %d, "
                  "status 0x%08x, alarm %d, item %s\n",
                  id, slot.plugged ? "plugged" : "unplugged", s.version[0], s.version[1],
                  s.version[2], s.motor, s.servoOn ? "on" : "off", s.actualPos, s.velocity,
                  s.statusWord, s.alarm, item);
    text += line;
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace velmora::sim
