/*
 * Keeps per-drive-ID exchange counters for one link and turns them into snapshots. The transaction
 * layer calls the Count methods; each takes the one mutex and bumps the slot indexed by the drive
 * ID byte, so every ID from 0 to 255 has a slot. Snapshot takes the same lock and copies each slot
 * that saw a request, in ascending ID order. It sums the counters into the totals and merges the
 * per-ID round-trip histograms, so the totals' minimum, median and maximum come from all samples
 * together.
 */
#include "core/link/LinkStats.h"

#include <array>
#include <memory>
#include <mutex>
#include <new>

#include "core/link/RoundTripHistogram.h"

namespace velmora {
namespace {

struct Slot {
  std::uint64_t requests = 0;
  std::uint64_t replies = 0;
  std::uint64_t timeouts = 0;
  std::uint64_t crcFailures = 0;
  std::uint64_t resends = 0;
  std::uint64_t refusals = 0;
  std::uint64_t retries = 0;
  // Made on the first reply, so IDs without replies cost no histogram.
  std::unique_ptr<RoundTripHistogram> roundTrips;
};

// Histogram values are microseconds; 1500 us becomes 1.5 ms.
double Ms(std::uint64_t us) { return static_cast<double>(us) / 1000.0; }

void FillRoundTrips(DriveLinkStats& out, const RoundTripHistogram& h) {
  out.roundTrips = h.Count();
  out.roundTripMinMs = Ms(h.MinMicroseconds());
  out.roundTripMedianMs = Ms(h.MedianMicroseconds());
  out.roundTripMaxMs = Ms(h.MaxMicroseconds());
}

}  // namespace

struct LinkStats::Slots {
  mutable std::mutex mutex;
  std::array<Slot, 256> slots;
};

LinkStats::LinkStats() : m_slots(std::make_unique<Slots>()) {}
LinkStats::~LinkStats() = default;

LinkStatsSnapshot LinkStats::Snapshot() const {
  LinkStatsSnapshot snapshot;
  RoundTripHistogram all;
  std::lock_guard<std::mutex> lock(m_slots->mutex);
  for (std::size_t id = 0; id < m_slots->slots.size(); ++id) {
    const Slot& s = m_slots->slots[id];
    // Slots that saw no request are left out of both the drive list and the totals.
    if (s.requests == 0) continue;
    DriveLinkStats d;
    d.driveId = static_cast<int>(id);
    d.requests = s.requests;
    d.replies = s.replies;
    d.timeouts = s.timeouts;
    d.crcFailures = s.crcFailures;
    d.resends = s.resends;
    d.refusals = s.refusals;
    d.retries = s.retries;
    if (s.roundTrips) {
      FillRoundTrips(d, *s.roundTrips);
      // The totals' median is taken from this merged histogram, not averaged from the per-drive
      // medians.
      all.Merge(*s.roundTrips);
    }
    DriveLinkStats& t = snapshot.totals;
    t.requests += d.requests;
    t.replies += d.replies;
    t.timeouts += d.timeouts;
    t.crcFailures += d.crcFailures;
    t.resends += d.resends;
    t.refusals += d.refusals;
    t.retries += d.retries;
    snapshot.drives.push_back(d);
  }
  FillRoundTrips(snapshot.totals, all);
  return snapshot;
}

void LinkStats::Reset() {
  std::lock_guard<std::mutex> lock(m_slots->mutex);
  // Assigning a fresh Slot also frees its histogram, so the next reply allocates a new one.
  for (Slot& s : m_slots->slots) s = Slot{};
}

void LinkStats::CountRequest(std::uint8_t driveId, bool resend) {
  std::lock_guard<std::mutex> lock(m_slots->mutex);
  Slot& s = m_slots->slots[driveId];
  ++s.requests;
  if (resend) ++s.resends;
}

void LinkStats::CountTimeout(std::uint8_t driveId) {
  std::lock_guard<std::mutex> lock(m_slots->mutex);
  ++m_slots->slots[driveId].timeouts;
}

void LinkStats::CountRetry(std::uint8_t driveId) {
  std::lock_guard<std::mutex> lock(m_slots->mutex);
  ++m_slots->slots[driveId].retries;
}

void LinkStats::CountReply(std::uint8_t driveId, bool crcGood, bool refused,
                           std::chrono::steady_clock::duration roundTrip) {
  std::lock_guard<std::mutex> lock(m_slots->mutex);
  Slot& s = m_slots->slots[driveId];
  ++s.replies;
  if (!crcGood) ++s.crcFailures;
  if (refused) ++s.refusals;
  // An allocation failure loses the time, never the count.
  if (!s.roundTrips) s.roundTrips.reset(new (std::nothrow) RoundTripHistogram());
  if (s.roundTrips) s.roundTrips->Add(roundTrip);
}

}  // namespace velmora
