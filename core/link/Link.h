#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/link/JobRetryScope.h"
#include "core/link/SerialPort.h"

namespace velmora {

// One port at a time, opened and closed on the main thread.
extern int PortNo;    // number at the end of the device name; printed in every command-log line
extern int PortOpen;  // 1 while the port is open and its receive thread runs

// Opens the port at `path` and starts the receive thread. Sets PortNo from the path first.
// Returns 1 on success, 0 on failure (nothing is left open). `report`, when given, receives the
// backend's reason for a failure or its notes on the line. When the line's marker shows that
// its last owner ended without closing it, the open first settles the line with the open guard.
int OpenCommPort(const std::string& path, int baud, PortOpenReport* report = nullptr);
// Same, over an already opened line (tests, in-process peers).
int OpenCommPortWith(std::unique_ptr<SerialPort> port);
// Ends the receive thread (joined before returning) and releases the port. Nothing without a port.
// After a failed last exchange it first settles the line, so that no late reply of ours is
// left for the next owner; the line's marker goes only when the line was left quiet.
void CloseCommPort();
// True when no port is open or its receive thread has stopped (hang-up, line error): no reply
// can arrive any more, so a long job ends at once instead of timing out request after request.
bool LineGone();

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
// The first wait Transact would give (driveId, command) inside a scope: `protocolUnits` until
// the pair has its samples.
int AdaptiveWaitUnits(std::uint8_t driveId, std::uint8_t command, int protocolUnits);

// PortNo rule: the decimal number at the end of the device name (ttyUSB3 -> 3, /dev/pts/5 -> 5),
// 0 when the name does not end in a digit.
int PortNumberFromPath(const std::string& path);
// Windows device name for a COM port number: "COM%d" below 10, "//./COM%d" from 10 on.
std::string WindowsPortName(int portNo);

inline constexpr std::size_t kRequestBufferSize = 256;
extern std::uint8_t RequestBuffer[kRequestBufferSize];

// Reply payload of the last good reply seen by a wait: byte k holds reply payload byte k (k >= 1);
// bytes past the reply's end read 0. Byte 0 is never a payload byte. Main thread only; filled
// when a wait returns 1, so a bad or late frame never changes what an operation reads.
extern std::uint8_t ReplyData[256];
extern std::uint8_t ReplyId;  // drive ID of the last frame received
// Unstuffed payload length of the reply that the last successful wait copied into ReplyData.
extern std::size_t ReplyLength;
// Reply payload byte 0 of that reply: the drive's status (0, or a refusal code 128 ... 137).
extern std::uint8_t ReplyStatus;

// Pending marker: set to the command code (0xFF for code 0) before a request is written,
// cleared by the receive thread when any frame ends (release); tested by the waiting side
// (acquire).
extern std::atomic<std::uint8_t> PendingMarker;

extern bool CrcError;
extern std::uint8_t LastError;  // 0 at start; 160 after an error-keeping time-out; never reset

struct TxRecord {
  std::uint32_t command = 0;
  std::uint32_t waitLimit = 0;  // milliseconds
  std::uint32_t result = 0;     // 2 = good reply, 3 = time-out or bad CRC
};
extern std::array<TxRecord, 5> TxHistory;  // newest first

inline constexpr std::uint8_t kNoReplyError = 160;

// Encodes a request and writes it to the open port in one write. A frame that does not fit,
// or a closed port, writes nothing: the caller sees the missing reply as a time-out.
void WriteFrame(std::size_t payloadLength, const std::uint8_t* payload, std::uint8_t driveId,
                std::uint8_t command);

// Result of a transaction whose reply carried a refusal code in byte 0 (the code is in
// ReplyStatus). Every check for != 1 treats it as a failure; nothing is copied out.
inline constexpr int kDriveRefused = 2;
inline constexpr bool IsRefusalCode(int code) { return code >= 128 && code <= 137; }

// One request/reply exchange with RequestBuffer already filled. Returns 1 (good reply),
// 0 (no reply in time), -1 (bad CRC twice), kDriveRefused (the drive refused the request).
// Only a frame that echoes the request's drive ID and command answers it; any other frame is
// counted as stale and the wait goes on. One resend after a bad CRC, never after a time-out,
// except inside a JobRetryScope, where an idempotent request is sent again after a time-out or
// a given-up bad CRC. A request after a failed exchange waits for the late-reply guard first;
// inside a scope, the retry after a short (adaptive) time-out is preceded by a fence instead:
// one request of another command to the same drive ID, whose good answer proves that no earlier
// reply is still on its way (the guard again when the fence gets none). Fences count in
// LinkStats as requests and go to no command log.
// `errorKeeping` applies the LastError rule when the last wait returned 0.
int Transact(std::uint8_t driveId, std::uint8_t command, std::size_t payloadLength,
             int waitUnits, bool errorKeeping = false);
// Waits up to 2 x waitUnits ms for the pending marker to clear; 1 on a good reply, else 0.
int WaitReply(int waitUnits, std::uint8_t command);

// Details of the last frame received, for error reports and the raw command.
struct LastFrameInfo {
  std::uint8_t raw[6] = {};        // two start bytes, ID, command, length, next byte
  std::size_t payloadLength = 0;   // unstuffed payload length of the last frame
  std::uint16_t receivedCrc = 0;
  std::uint16_t computedCrc = 0;
};
LastFrameInfo LastFrame();  // of any frame, stale ones included
// Frames that answered no outstanding request (late replies, wrong ID or command) since reset.
std::uint32_t StaleFrames();

// Milliseconds per wait unit; the protocol's value is 2. Tests shorten waits with it.
inline constexpr double kProtocolWaitUnitMilliseconds = 2.0;
// TxHistory always records the protocol's limit (2 x waitUnits).
void SetWaitUnitMilliseconds(double ms);
double WaitUnitMilliseconds();

// Puts every link store back to its start state (closes the port). For tests and start-up.
void ResetLinkState();

}  // namespace velmora
