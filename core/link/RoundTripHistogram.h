#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velmora {

// Round-trip times of one drive in fixed memory, for the median the link counters report.
// Times are whole microseconds. Below 128 us each microsecond has its own bucket; above, every
// octave is cut into 64 buckets of equal width, so a bucket is never wider than 1/64 of the
// times it holds and its midpoint is within 1/128 of any of them. The last bucket also holds
// everything from about 33.5 s on (longer than the longest wait). Minimum and maximum are kept
// exactly. 1280 buckets of 32 bits: 5 KiB per drive, however long the session.
class RoundTripHistogram {
 public:
  static constexpr std::uint32_t kExactBelow = 128;
  static constexpr int kBucketsPerOctave = 64;
  static constexpr int kOctaves = 18;  // 2^7 ... 2^25 us
  static constexpr std::size_t kBucketCount =
      kExactBelow + static_cast<std::size_t>(kOctaves) * kBucketsPerOctave;

  void Add(std::chrono::steady_clock::duration roundTrip);
  void AddMicroseconds(std::uint64_t us);
  void Merge(const RoundTripHistogram& other);

  std::uint64_t Count() const { return m_count; }
  // 0 when empty.
  std::uint64_t MinMicroseconds() const { return m_count ? m_min : 0; }
  std::uint64_t MaxMicroseconds() const { return m_max; }
  // The lower median (sample ceil(n/2) in order) as its bucket's midpoint, kept inside
  // [min, max]; 0 when empty.
  std::uint64_t MedianMicroseconds() const;

  static std::size_t BucketOf(std::uint64_t us);
  static std::uint64_t BucketLow(std::size_t bucket);   // first microsecond of the bucket
  static std::uint64_t BucketWidth(std::size_t bucket);

 private:
  std::array<std::uint32_t, kBucketCount> m_buckets{};
  std::uint64_t m_count = 0;
  std::uint64_t m_min = 0;
  std::uint64_t m_max = 0;
};

}  // namespace velmora
