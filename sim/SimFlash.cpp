#include "sim/SimFlash.h"

namespace velmora::sim {

void SimFlash::Erase() {
  m_words.clear();
  m_erased = true;
}

bool SimFlash::Append(const std::uint32_t* words, std::size_t count) {
  if (m_words.size() + count > kMaxWords) return false;
  m_words.insert(m_words.end(), words, words + count);
  return true;
}

bool SimFlash::WriteAt(std::uint32_t byteAddress, const std::uint32_t* words, std::size_t count) {
  if (byteAddress % 4 != 0) return false;
  const std::size_t first = byteAddress / 4;
  if (first > kMaxWords || count > kMaxWords - first) return false;
  if (m_words.size() < first + count) m_words.resize(first + count, kErasedWord);
  for (std::size_t i = 0; i < count; ++i) m_words[first + i] = words[i];
  return true;
}

std::uint32_t SimFlash::Checksum(std::uint32_t wordCount) const {
  std::uint32_t sum = 0;
  const std::size_t n = wordCount < m_words.size() ? wordCount : m_words.size();
  for (std::size_t i = 0; i < n; ++i) sum += m_words[i];
  return sum;
}

}  // namespace velmora::sim
