/*
 * Counts microsecond round-trip times in fixed buckets: one per microsecond below 128, then 64
 * equal sub-buckets per power of two. BucketLow and BucketWidth invert BucketOf, so the median can
 * be reported as a bucket midpoint. Add converts a steady_clock duration, with negatives taken as
 * 0. Merge adds bucket counts, saturating each at the 32-bit maximum.
 */
#include "core/link/RoundTripHistogram.h"

#include <algorithm>
#include <bit>

namespace velmora {
namespace {

constexpr int kExactBits = 7;  // log2(kExactBelow)
constexpr int kSubBits = 6;    // log2(kBucketsPerOctave)
static_assert(1u << kExactBits == RoundTripHistogram::kExactBelow);
static_assert(1 << kSubBits == RoundTripHistogram::kBucketsPerOctave);

}  // namespace

std::size_t RoundTripHistogram::BucketOf(std::uint64_t us) {
  if (us < kExactBelow) return static_cast<std::size_t>(us);
  const int top = std::bit_width(us) - 1;  // >= kExactBits
  const int octave = top - kExactBits;
  // Octave 18 and above means 2^25 us (about 33.5 s) or more; all of it lands in the last bucket.
  if (octave >= kOctaves) return kBucketCount - 1;
  // Worked example, us = 1000: bit_width is 10, so top is 9 and octave is 2. sub is (1000 >> 3) -
  // 64 = 61, giving bucket 128 + 128 + 61 = 317. BucketLow(317) gives back 1000 and BucketWidth
  // gives 8.
  const std::uint64_t sub = (us >> (top - kSubBits)) - (1u << kSubBits);
  return kExactBelow + static_cast<std::size_t>(octave) * kBucketsPerOctave +
         static_cast<std::size_t>(sub);
}

std::uint64_t RoundTripHistogram::BucketLow(std::size_t bucket) {
  if (bucket < kExactBelow) return bucket;
  const std::size_t octave = (bucket - kExactBelow) / kBucketsPerOctave;
  const std::uint64_t sub = (bucket - kExactBelow) % kBucketsPerOctave;
  const int top = static_cast<int>(octave) + kExactBits;
  return (std::uint64_t{1} << top) + (sub << (top - kSubBits));
}

std::uint64_t RoundTripHistogram::BucketWidth(std::size_t bucket) {
  if (bucket < kExactBelow) return 1;
  const std::size_t octave = (bucket - kExactBelow) / kBucketsPerOctave;
  return std::uint64_t{1} << (static_cast<int>(octave) + kExactBits - kSubBits);
}

void RoundTripHistogram::Add(std::chrono::steady_clock::duration roundTrip) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(roundTrip).count();
  AddMicroseconds(us > 0 ? static_cast<std::uint64_t>(us) : 0);
}

void RoundTripHistogram::AddMicroseconds(std::uint64_t us) {
  std::uint32_t& bucket = m_buckets[BucketOf(us)];
  // A saturated bucket also leaves count, min and max untouched, so count matches the bucket sum
  // here.
  if (bucket == UINT32_MAX) return;  // four billion replies of one drive: the rest is not counted
  ++bucket;
  // m_min starts at 0, so the first sample must set it rather than take the minimum.
  m_min = m_count == 0 ? us : std::min(m_min, us);
  m_max = std::max(m_max, us);
  ++m_count;
}

void RoundTripHistogram::Merge(const RoundTripHistogram& other) {
  if (other.m_count == 0) return;
  for (std::size_t i = 0; i < kBucketCount; ++i) {
    const std::uint64_t sum = std::uint64_t{m_buckets[i]} + other.m_buckets[i];
    m_buckets[i] = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX));
  }
  m_min = m_count == 0 ? other.m_min : std::min(m_min, other.m_min);
  m_max = std::max(m_max, other.m_max);
  m_count += other.m_count;
}

std::uint64_t RoundTripHistogram::MedianMicroseconds() const {
  if (m_count == 0) return 0;
  // Worked example: n = 4 gives rank 2, and n = 5 gives rank 3.
  const std::uint64_t rank = (m_count + 1) / 2;  // 1-based
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < kBucketCount; ++i) {
    seen += m_buckets[i];
    if (seen >= rank) {
      const std::uint64_t mid = BucketLow(i) + BucketWidth(i) / 2;
      // The clamp keeps the estimate inside the observed range. A single sample of 1000 has
      // midpoint 1004, which is clamped to 1000.
      return std::clamp(mid, m_min, m_max);
    }
  }
  // This is reached only when the buckets sum to less than count, as Merge's saturated buckets
  // with a full count addition can leave them.
  return m_max;
}

}  // namespace velmora
