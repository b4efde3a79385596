// The former free link functions, forwarding to one default link until every caller holds its
// own.
#include <cstring>

#include "core/link/Link.h"

namespace velmora {

// Mirrors of the default link's state, refreshed by the wrappers below after each call, for
// callers that read globals instead of holding a Link.
int PortNo = 0;
int PortOpen = 0;
// Callers fill the request payload here before calling Transact, which sends it straight from this
// buffer.
std::uint8_t RequestBuffer[kRequestBufferSize] = {};
std::uint8_t ReplyData[256] = {};
std::uint8_t ReplyId = 0;
std::size_t ReplyLength = 0;
std::uint8_t ReplyStatus = 0;
bool CrcError = false;
std::uint8_t LastError = 0;
std::array<TxRecord, 5> TxHistory{};

// Built on first use and kept for the program's life; every wrapper in this file goes through it.
Link& DefaultLink() {
  static Link link;
  return link;
}

int OpenCommPort(const std::string& path, int baud, PortOpenReport* report) {
  const int r = DefaultLink().Open(path, baud, report);
  // Read back after Open because Open sets PortNo from the path; OpenCommPortWith leaves it as it
  // was.
  PortNo = DefaultLink().PortNo();
  PortOpen = DefaultLink().PortOpen();
  return r;
}

int OpenCommPortWith(std::unique_ptr<SerialPort> port) {
  const int r = DefaultLink().OpenWith(std::move(port));
  PortOpen = DefaultLink().PortOpen();
  return r;
}

void CloseCommPort() {
  DefaultLink().Close();
  PortOpen = 0;
}

bool LineGone() { return DefaultLink().LineGone(); }

int AdaptiveWaitUnits(std::uint8_t driveId, std::uint8_t command, int protocolUnits) {
  return DefaultLink().AdaptiveWaitUnits(driveId, command, protocolUnits);
}

int Transact(std::uint8_t driveId, std::uint8_t command, std::size_t payloadLength,
             int waitUnits, bool errorKeeping) {
  Link& link = DefaultLink();
  const Reply r = link.Transact(driveId, command, RequestBuffer, payloadLength, waitUnits,
                                errorKeeping);
  // A refusal also counts as replied, so its payload is copied; after a time-out or bad CRC the
  // reply mirrors keep the previous good reply.
  SyncDefaultLinkStores(r.result == 1 || r.result == kDriveRefused);
  return r.result;
}

void SyncDefaultLinkStores(bool replied) {
  const Link& link = DefaultLink();
  ReplyId = link.ReplyId();
  CrcError = link.CrcError();
  // Only the first nonzero error is taken: once set, LastError stays until ResetLinkState.
  if (LastError == 0) LastError = link.LastError();
  TxHistory = link.TxHistory();
  if (!replied) return;
  const Reply& last = link.LastReply();
  // Copies payload bytes 1 to 255; byte 0, the status, goes to ReplyStatus instead.
  std::memcpy(ReplyData + 1, last.payload.data() + 1, sizeof ReplyData - 1);
  ReplyLength = last.length;
  ReplyStatus = last.status;
}

LastFrameInfo LastFrame() { return DefaultLink().LastFrame(); }
std::uint32_t StaleFrames() { return DefaultLink().StaleFrames(); }
void SetWaitUnitMilliseconds(double ms) { DefaultLink().SetWaitUnitMilliseconds(ms); }
double WaitUnitMilliseconds() { return DefaultLink().WaitUnitMilliseconds(); }
LinkStatsSnapshot GetLinkStats() { return DefaultLink().Stats(); }
void ResetLinkStats() { DefaultLink().ResetStats(); }

void ResetLinkState() {
  DefaultLink().Reset();
  PortNo = 0;
  PortOpen = 0;
  std::memset(RequestBuffer, 0, sizeof RequestBuffer);
  std::memset(ReplyData, 0, sizeof ReplyData);
  ReplyId = 0;
  ReplyLength = 0;
  ReplyStatus = 0;
  CrcError = false;
  LastError = 0;
  TxHistory = {};
}

// Both forward to the overloads that take a Link, bound to the default link.
JobRetryScope::JobRetryScope(int retries) : JobRetryScope(DefaultLink(), retries) {}
int JobRetryScope::Current() { return Current(DefaultLink()); }

}  // namespace velmora
