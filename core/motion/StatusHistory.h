#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace velmora {

// One status reading as the plots and the CSV files keep it.
struct StatusSample {
  std::chrono::steady_clock::time_point time;
  std::int32_t commandPos = 0;
  std::int32_t actualPos = 0;
  std::int32_t actualVel = 0;
  std::int32_t posError = 0;
  std::uint32_t statusWord = 0;
};

// 2 minutes at 20 polls a second: twice the longest window the live plot shows.
inline constexpr std::size_t kStatusHistoryCapacity = 2400;

// The last `capacity` samples of one drive, oldest first. Every sample gets an index (how many
// came before it), so a reader can ask for what is new since it last looked and see from the
// index whether the ring has dropped samples it never saw.
class StatusRing {
 public:
  explicit StatusRing(std::size_t capacity = kStatusHistoryCapacity);

  void Push(const StatusSample& sample);
  void Clear();

  std::size_t Size() const { return m_size; }
  std::size_t Capacity() const { return m_capacity; }
  // Samples pushed since the last Clear: the index the next sample gets.
  std::uint64_t Fed() const { return m_fed; }
  // The index of the oldest sample held, and the sample of an index from there to Fed() - 1.
  std::uint64_t Oldest() const { return m_fed - m_size; }
  const StatusSample& At(std::uint64_t index) const;
  // Appends the samples of index `from` and later that the ring still holds, oldest first, and
  // returns Fed().
  std::uint64_t CopySince(std::uint64_t from, std::vector<StatusSample>& out) const;

 private:
  std::size_t m_capacity;
  std::vector<StatusSample> m_slots;  // allocated at the first push, never grown after
  std::size_t m_head = 0;             // slot of the oldest sample
  std::size_t m_size = 0;
  std::uint64_t m_fed = 0;
};

// Who read a status: a window or command that polls for its own work, or the live plot, which
// polls only while nobody else does.
enum class PollOrigin { Window, Plot };

// The status history of one bus: one StatusRing per drive ID 0 ... 99, fed by PollAxisStatus on
// every successful read over its link, whichever window or command polls. Each Link owns one
// (Link::History()), so two buses keep apart what their drives reported. Safe to call from any
// thread (one mutex; the GUI and the CLI poll from one thread anyway).
class StatusHistory {
 public:
  StatusHistory();
  StatusHistory(const StatusHistory&) = delete;
  StatusHistory& operator=(const StatusHistory&) = delete;

  // An ID outside 0 ... 99 records nothing.
  void Record(std::uint8_t driveId, const StatusSample& sample, PollOrigin origin);
  // As StatusRing::CopySince for the drive; an ID outside 0 ... 99 copies nothing and gives 0.
  std::uint64_t CopySince(std::uint8_t driveId, std::uint64_t from,
                          std::vector<StatusSample>& out) const;
  std::uint64_t Fed(std::uint8_t driveId) const;
  // Runs `read` on the drive's ring under the history's lock, so that a reader (the live plot)
  // works on the samples where they are instead of copying them; `read` must not poll. An ID
  // outside 0 ... 99 reads an empty ring.
  void Read(std::uint8_t driveId, const std::function<void(const StatusRing&)>& read) const;
  // When a window (not the plot) last read any drive's status; nothing since the clear: nullopt.
  std::optional<std::chrono::steady_clock::time_point> LastWindowPoll() const;
  // Every ring empty again (the link's reset).
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<StatusRing> m_rings;  // one per drive ID; a ring allocates at its first sample
  std::optional<std::chrono::steady_clock::time_point> m_lastWindowPoll;
};

}  // namespace velmora
