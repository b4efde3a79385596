/*
 * Keeps the recent status samples of each drive in a fixed-size ring, plus one mutex-guarded set
 * of rings for a bus. Push fills slots behind m_head until the ring is full, then overwrites the
 * oldest slot and moves m_head on. m_fed counts every push, so a sample keeps its index however
 * the slots turn. StatusHistory checks the drive ID and takes its lock around each ring access.
 */
#include "core/motion/StatusHistory.h"

#include "core/drive/DriveState.h"

namespace velmora {

// A capacity of 0 becomes 1, so the modulo in Push, At and CopySince never divides by zero.
StatusRing::StatusRing(std::size_t capacity) : m_capacity(capacity == 0 ? 1 : capacity) {}

void StatusRing::Push(const StatusSample& sample) {
  // A ring whose drive never reports holds no slots.
  if (m_slots.empty()) m_slots.resize(m_capacity);
  if (m_size < m_capacity) {
    m_slots[(m_head + m_size) % m_capacity] = sample;
    ++m_size;
  } else {
    // Full ring: with capacity 3, the fourth push takes slot 0 and m_head becomes 1, so Oldest()
    // is 1 and indices 1, 2 and 3 sit in slots 1, 2 and 0.
    m_slots[m_head] = sample;
    m_head = (m_head + 1) % m_capacity;
  }
  ++m_fed;
}

// Slots stay allocated. A reader's saved index above the new Fed() copies nothing until Fed()
// passes it again.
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
  // A reader that fell behind resumes at the oldest sample still held; the samples before it are
  // gone.
  if (from < oldest) from = oldest;
  for (std::uint64_t index = from; index < m_fed; ++index)
    out.push_back(m_slots[(m_head + static_cast<std::size_t>(index - oldest)) % m_capacity]);
  return m_fed;
}

StatusHistory::StatusHistory() : m_rings(kDriveCount) {}

void StatusHistory::Record(std::uint8_t driveId, const StatusSample& sample, PollOrigin origin) {
  if (driveId >= kDriveCount) return;
  const std::lock_guard lock(m_mutex);
  m_rings[driveId].Push(sample);
  if (origin == PollOrigin::Window) m_lastWindowPoll = sample.time;
}

std::uint64_t StatusHistory::CopySince(std::uint8_t driveId, std::uint64_t from,
                                       std::vector<StatusSample>& out) const {
  if (driveId >= kDriveCount) return 0;
  const std::lock_guard lock(m_mutex);
  return m_rings[driveId].CopySince(from, out);
}

std::uint64_t StatusHistory::Fed(std::uint8_t driveId) const {
  if (driveId >= kDriveCount) return 0;
  const std::lock_guard lock(m_mutex);
  return m_rings[driveId].Fed();
}

void StatusHistory::Read(std::uint8_t driveId,
                         const std::function<void(const StatusRing&)>& read) const {
  if (driveId >= kDriveCount) {
    // A one-slot ring with nothing pushed, built without the lock, so `read` still gets a ring to
    // look at.
    const StatusRing empty(1);
    read(empty);
    return;
  }
  const std::lock_guard lock(m_mutex);
  read(m_rings[driveId]);
}

std::optional<std::chrono::steady_clock::time_point> StatusHistory::LastWindowPoll() const {
  const std::lock_guard lock(m_mutex);
  return m_lastWindowPoll;
}

void StatusHistory::Clear() {
  const std::lock_guard lock(m_mutex);
  for (StatusRing& ring : m_rings) ring.Clear();
  m_lastWindowPoll.reset();
}

}  // namespace velmora
