#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/link/FrameTrace.h"
#include "core/link/JobRetryScope.h"
#include "core/link/LinkStats.h"
#include "core/link/SerialPort.h"

namespace velmora {

class StatusHistory;

// Late-reply guard. After a time-out or a given-up bad CRC, what arrives before the next
// request is sent is discarded until the line has been quiet for kQuietGuardUnits (counted
// from the failure or the last byte, whichever is later), for at most kQuietGuardBoundUnits;
// an open that finds its marker stale does the same with the open guard. In wait units (2 ms
// at the protocol's unit), so tests that shorten waits shorten the guards in proportion.
inline constexpr int kQuietGuardUnits = 100;        // 200 ms
inline constexpr int kQuietGuardBoundUnits = 500;   // 1 s
inline constexpr int kOpenGuardUnits = 500;         // 1 s
inline constexpr int kOpenGuardBoundUnits = 1500;   // 3 s

// Adaptive first wait, inside a JobRetryScope only. Once this link has had
// kAdaptiveMinSamples good replies for a (drive ID, command) pair, the first attempt of an
// idempotent request of that pair waits max(kAdaptiveFloorUnits, kAdaptiveFactor x the longest
// of its last kAdaptiveWindow round trips), never more than the protocol's wait; a pair without
// its samples yet takes those of the command over all drives of the link; a retry after
// such a short time-out waits the protocol's full time, after a fence (Transact). Outside a
// scope, and without samples, every wait is the protocol's. Samples start afresh with each open.
inline constexpr int kAdaptiveMinSamples = 3;
inline constexpr int kAdaptiveWindow = 16;
inline constexpr int kAdaptiveFactor = 4;
inline constexpr int kAdaptiveFloorUnits = 10;  // 20 ms

// PortNo rule: the decimal number at the end of the device name (ttyUSB3 -> 3, /dev/pts/5 -> 5),
// 0 when the name does not end in a digit.
int PortNumberFromPath(const std::string& path);
// Windows device name for a COM port number: "COM%d" below 10, "//./COM%d" from 10 on.
std::string WindowsPortName(int portNo);

inline constexpr std::size_t kRequestBufferSize = 256;
inline constexpr std::size_t kReplyBufferSize = 256;

struct TxRecord {
  std::uint32_t command = 0;
  std::uint32_t waitLimit = 0;  // milliseconds
  std::uint32_t result = 0;     // 2 = good reply, 3 = time-out or bad CRC
};
using TxHistoryRecords = std::array<TxRecord, 5>;  // newest first

inline constexpr std::uint8_t kNoReplyError = 160;

// Result of a transaction whose reply carried a refusal code in byte 0 (the code is the
// reply's status). Every check for != 1 treats it as a failure; nothing is read from it.
inline constexpr int kDriveRefused = 2;
inline constexpr bool IsRefusalCode(int code) { return code >= 128 && code <= 137; }

// Details of the last frame received, for error reports and the raw command.
struct LastFrameInfo {
  std::uint8_t raw[6] = {};        // two start bytes, ID, command, length, next byte
  std::size_t payloadLength = 0;   // unstuffed payload length of the last frame
  std::uint16_t receivedCrc = 0;
  std::uint16_t computedCrc = 0;
};

// The answer to one transaction, as a value.
struct Reply {
  // 1 (good reply), 0 (no reply in time), -1 (bad CRC twice), kDriveRefused.
  int result = 0;
  // Reply payload byte 0: the drive's status (0, or a refusal code 128 ... 137); 0 unless a
  // reply came.
  std::uint8_t status = 0;
  // Unstuffed payload length, byte 0 included; 0 unless a reply came.
  std::size_t length = 0;
  // payload[k] is reply payload byte k (payload[0] = status); bytes past `length` read 0.
  std::array<std::uint8_t, kReplyBufferSize> payload{};
};

// Where a link's command-log lines go: the GUI's command view while it is open, the CLI's
// stderr with --log.
using LogSink = std::function<void(const std::string&)>;

// Milliseconds per wait unit; the protocol's value is 2. Tests shorten waits with it.
inline constexpr double kProtocolWaitUnitMilliseconds = 2.0;

// One open port and everything that belongs to it: its reader, the line's marker, the
// request in flight, the last reply and error state, the transmit history, the counters, the
// round-trip samples, the late-reply guard and the status history of the bus's drives. Opened,
// used and closed by one thread at a time (its owner); Stats() may be read from any thread. Two
// links on two ports work at the same time from two threads: they share nothing.
class Link {
 public:
  Link();
  ~Link();  // closes the port
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Opens the port at `path`; a line that cannot be read with a time limit (ReadsWithin) gets a
  // receive thread. Sets PortNo from the path first.
  // Returns 1 on success, 0 on failure (nothing is left open). When the line's marker shows
  // that its last owner ended without closing it, the open first settles the line with the
  // open guard. An earlier port of this link closes first. `report`, when given, receives the
  // backend's reason for a failure or its notes on the line.
  int Open(const std::string& path, int baud, PortOpenReport* report = nullptr);
  // Same, over an already opened line (tests, in-process peers). PortNo stays.
  int OpenWith(std::unique_ptr<SerialPort> port);
  // Ends the receive thread if any (joined before returning) and releases the port. Nothing
  // without a port. After a failed last exchange it first settles the line, so that no late
  // reply of ours is left for the next owner; the line's marker goes only when the line was
  // left quiet.
  void Close();
  // 1 while the port is open.
  int PortOpen() const;
  // The number at the end of the device name; printed in every command-log line.
  int PortNo() const;
  // For the connect log line, which is written before the port opens.
  void SetPortNo(int portNo);
  // True when no port is open or the line has failed (hang-up, line error): no reply
  // can arrive any more, so a long job ends at once instead of timing out request after request.
  // Owner's thread: a line its owner reads is looked at now, and what came on it is taken.
  bool LineGone() const;

  // One request/reply exchange of `payloadLength` bytes from `payload`. Only a frame that
  // echoes the request's drive ID and command answers it; any other frame is counted as stale
  // and the wait goes on. One resend after a bad CRC, never after a time-out, except inside a
  // JobRetryScope on this link, where an idempotent request is sent again after a time-out or
  // a given-up bad CRC. A request after a failed exchange waits for the late-reply guard first;
  // inside a scope, the retry after a short (adaptive) time-out is preceded by a fence instead:
  // one slave-info request to the same drive ID (to the neighbouring ID when the request was
  // slave info itself), whose good answer proves that no earlier reply is still on its way
  // (the guard again when the fence gets none). An answer that only the guard cleared the line
  // for is proven, inside a scope, by a fence before the next request of the same drive ID and
  // command; the close settles the line in that state. Fences count in the link's stats as
  // requests and go to no command log. `errorKeeping` applies the
  // LastError rule when the last wait returned 0. A request whose frame does not fit
  // is written nowhere: a time-out.
  Reply Transact(std::uint8_t driveId, std::uint8_t command, const std::uint8_t* payload,
                 std::size_t payloadLength, int waitUnits, bool errorKeeping = false);

  // The first wait Transact would give (driveId, command) inside a scope: `protocolUnits`
  // until the pair has its samples.
  int AdaptiveWaitUnits(std::uint8_t driveId, std::uint8_t command, int protocolUnits) const;

  // Error state for the reports, of the last transaction.
  std::uint8_t ReplyId() const;      // drive ID of the last frame received
  std::uint8_t ReplyStatus() const;  // status byte of the last good reply
  const Reply& LastReply() const;    // the last good reply (its `result` is not kept)
  bool CrcError() const;             // the last wait ended on a bad CRC
  std::uint8_t LastError() const;    // 0 at start; 160 after an error-keeping time-out; never reset
  TxHistoryRecords TxHistory() const;
  LastFrameInfo LastFrame() const;  // of any frame, stale ones included
  // Frames that answered no outstanding request (late replies, wrong ID or command) since reset.
  std::uint32_t StaleFrames() const;
  // Sets the error state the reports read, as a failed exchange would leave it (tests).
  void SetErrorState(std::uint8_t lastError, std::uint8_t replyId, std::uint8_t replyStatus,
                     const TxHistoryRecords& history);

  // This link's counters. Any thread.
  LinkStatsSnapshot Stats() const;
  void ResetStats();

  // TxHistory always records the protocol's limit (2 x waitUnits).
  void SetWaitUnitMilliseconds(double ms);
  double WaitUnitMilliseconds() const;

  // The command-log sink of this link; an empty function detaches. With none attached the
  // log calls format nothing. Owner's thread only.
  void SetLogSink(LogSink sink);
  const LogSink& GetLogSink() const;
  // Where every frame this link sends and receives is written as a trace line (see
  // FrameTracer); an empty function detaches. The sink is called from a receive thread too.
  void SetFrameTrace(FrameTraceSink sink);

  // What the status polls over this link read, per drive (PollAxisStatus feeds it, the live
  // plot and the CLI's recordings read it). Kept across a close and a reopen, so a plot keeps
  // its drive's past when the port comes back; any thread.
  StatusHistory& History();
  const StatusHistory& History() const;

  // Closes the port and puts everything back to its start state (counters, wait unit, error
  // state, no log sink, no frame trace, an empty status history).
  void Reset();

 private:
  friend class JobRetryScope;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace velmora
