#include "core/link/Link.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/link/FrameCodec.h"
#include "core/link/LinkStats.h"
#include "core/link/ReplyDecoder.h"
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
std::atomic<bool> g_receiving{false};

void ReceiveLoop(SerialPort* port) {
  ReplyDecoder decoder;
  std::uint8_t buffer[2048];
  for (;;) {
    const long n = port->WaitRead(buffer, sizeof buffer);
    if (n < 0) {  // closed, hung up or failed: stop; the waiting side times out
      g_receiving.store(false, std::memory_order_release);
      return;
    }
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

int OpenCommPort(const std::string& path, int baud) {
  // One port at a time: an earlier port and its receive thread end before the new one opens.
  CloseCommPort();
  PortNo = PortNumberFromPath(path);
  PortOpen = 0;
  auto port = OpenSerialPort(path, baud);
  if (!port) return 0;
  return OpenCommPortWith(std::move(port));
}

int OpenCommPortWith(std::unique_ptr<SerialPort> port) {
  CloseCommPort();
  if (!port) return 0;
  g_port = std::move(port);
  PortOpen = 1;
  g_receiving.store(true, std::memory_order_release);
  try {
    g_rxThread = std::thread(ReceiveLoop, g_port.get());
  } catch (...) {
    PortOpen = 0;
    g_receiving.store(false, std::memory_order_release);
    g_port.reset();
    return 0;
  }
  return 1;
}

void CloseCommPort() {
  if (!g_port) return;
  PortOpen = 0;
  g_receiving.store(false, std::memory_order_release);
  g_port->Interrupt();
  if (g_rxThread.joinable()) g_rxThread.join();
  g_port.reset();
}

bool LineGone() { return !g_receiving.load(std::memory_order_acquire); }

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

int Transact(std::uint8_t driveId, std::uint8_t command, std::size_t payloadLength,
             int waitUnits, bool errorKeeping) {
  int result = 0;
  // The marker must be non-zero while a request is outstanding, even for command code 0
  // (a raw request); the history still records the command code itself.
  const std::uint8_t marker = command != 0 ? command : 0xFF;
  for (int attempt = 0; attempt < 2; ++attempt) {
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
    } else {
      CountLinkTimeout(driveId);
    }
    if (result == 1 || !CrcError) break;
  }
  {
    std::lock_guard<std::mutex> lock(g_rxMutex);
    g_outstanding.active = false;
  }
  if (CrcError) result = -1;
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
  std::lock_guard<std::mutex> lock(g_rxMutex);
  g_rx = Received{};
  g_outstanding = Outstanding{};
  g_staleFrames = 0;
  g_lastFrame = LastFrameInfo{};
  g_lastFrameId = 0;
}

}  // namespace velmora
