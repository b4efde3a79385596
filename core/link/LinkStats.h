#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

// Link counters of one drive ID (or, from Totals(), of the whole link) since the last reset.
// requests = replies + timeouts: every frame written ends its wait on an answering frame or
// on the limit. crcFailures and refusals are replies; resends are the second attempts after a
// bad CRC, so crcFailures - resends are the bad CRCs that ended an exchange with -1.
// retries are the exchanges a job repeated (JobRetryScope) after a time-out or such a given-up
// bad CRC, so retries <= timeouts + crcFailures - resends; their frames count as requests.
// The round trip runs from just before the request is written to the moment the receive
// thread publishes the answering frame (bad CRCs included), on the steady clock.
struct DriveLinkStats {
  int driveId = -1;  // -1 for the totals
  std::uint64_t requests = 0;
  std::uint64_t replies = 0;
  std::uint64_t timeouts = 0;
  std::uint64_t crcFailures = 0;
  std::uint64_t resends = 0;
  std::uint64_t refusals = 0;
  std::uint64_t retries = 0;
  std::uint64_t roundTrips = 0;  // replies timed; equals replies
  double roundTripMinMs = 0;
  double roundTripMedianMs = 0;  // within 1/128 of the true median (RoundTripHistogram)
  double roundTripMaxMs = 0;
};

struct LinkStatsSnapshot {
  std::vector<DriveLinkStats> drives;  // IDs that saw a request, ascending
  DriveLinkStats totals;
};

// The counters of one link, one slot per drive ID byte (0 ... 255), kept by its transactions.
// Any thread may read a snapshot while a transaction runs.
class LinkStats {
 public:
  LinkStats();
  ~LinkStats();
  LinkStats(const LinkStats&) = delete;
  LinkStats& operator=(const LinkStats&) = delete;

  LinkStatsSnapshot Snapshot() const;
  void Reset();

  // Kept by the transaction layer.
  void CountRequest(std::uint8_t driveId, bool resend);
  void CountTimeout(std::uint8_t driveId);
  void CountRetry(std::uint8_t driveId);
  void CountReply(std::uint8_t driveId, bool crcGood, bool refused,
                  std::chrono::steady_clock::duration roundTrip);

 private:
  struct Slots;
  std::unique_ptr<Slots> m_slots;
};

}  // namespace velmora
