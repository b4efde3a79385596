#include "core/motion/StatusHistory.h"

#include <array>
#include <mutex>

#include "core/drive/DriveState.h"

namespace velmora {

StatusRing::StatusRing(std::size_t capacity) : m_capacity(capacity == 0 ? 1 : capacity) {}

void StatusRing::Push(const StatusSample& sample) {
  if (m_slots.empty()) m_slots.resize(m_capacity);
  if (m_size < m_capacity) {
    m_slots[(m_head + m_size) % m_capacity] = sample;
    ++m_size;
  } else {
    m_slots[m_head] = sample;
    m_head = (m_head + 1) % m_capacity;
  }
  ++m_fed;
}

void StatusRing::Clear() {
  m_head = 0;
  m_size = 0;
  m_fed = 0;
}

const StatusSample& StatusRing::At(std::uint64_t index) const {
  return m_slots[(m_head + static_cast<std::size_t>(index - Oldest())) % m_capacity];
}

std::uint64_t StatusRing::CopySince(std::uint64_t from, std::vector<StatusSample>& out) const {
  const std::uint64_t oldest = m_fed - m_size;
  if (from < oldest) from = oldest;
  for (std::uint64_t index = from; index < m_fed; ++index)
    out.push_back(m_slots[(m_head + static_cast<std::size_t>(index - oldest)) % m_capacity]);
  return m_fed;
}

namespace {

struct History {
  std::mutex mutex;
  std::array<StatusRing, kDriveCount> rings;
  std::optional<std::chrono::steady_clock::time_point> lastWindowPoll;
};

History& TheHistory() {
  static History history;
  return history;
}

}  // namespace

void RecordStatusSample(std::uint8_t driveId, const StatusSample& sample, PollOrigin origin) {
  if (driveId >= kDriveCount) return;
  History& h = TheHistory();
  const std::lock_guard lock(h.mutex);
  h.rings[driveId].Push(sample);
  if (origin == PollOrigin::Window) h.lastWindowPoll = sample.time;
}

std::uint64_t CopyStatusSamples(std::uint8_t driveId, std::uint64_t from,
                                std::vector<StatusSample>& out) {
  if (driveId >= kDriveCount) return 0;
  History& h = TheHistory();
  const std::lock_guard lock(h.mutex);
  return h.rings[driveId].CopySince(from, out);
}

std::uint64_t StatusSamplesFed(std::uint8_t driveId) {
  if (driveId >= kDriveCount) return 0;
  History& h = TheHistory();
  const std::lock_guard lock(h.mutex);
  return h.rings[driveId].Fed();
}

void ReadStatusRing(std::uint8_t driveId, const std::function<void(const StatusRing&)>& read) {
  if (driveId >= kDriveCount) {
    const StatusRing empty(1);
    read(empty);
    return;
  }
  History& h = TheHistory();
  const std::lock_guard lock(h.mutex);
  read(h.rings[driveId]);
}

std::optional<std::chrono::steady_clock::time_point> LastWindowPoll() {
  History& h = TheHistory();
  const std::lock_guard lock(h.mutex);
  return h.lastWindowPoll;
}

void ResetStatusHistory() {
  History& h = TheHistory();
  const std::lock_guard lock(h.mutex);
  for (StatusRing& ring : h.rings) ring.Clear();
  h.lastWindowPoll.reset();
}

}  // namespace velmora
