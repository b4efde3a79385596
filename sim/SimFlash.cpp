/*
 * Models program flash as a vector of words that grows on demand, where any word not yet stored
 * reads as kErasedWord. Append writes at a cursor that Erase and Rewind reset. WriteAt writes at
 * an explicit address without moving that cursor. Checksum sums the leading words as if the whole
 * flash were present.
 */
#include "sim/SimFlash.h"

namespace velmora::sim {

void SimFlash::Erase() {
  m_words.clear();
  m_writePos = 0;
  m_erased = true;
}

bool SimFlash::Append(const std::uint32_t* words, std::size_t count) {
  if (m_writePos + count > kMaxWords) return false;
  if (m_words.size() < m_writePos + count) m_words.resize(m_writePos + count, kErasedWord);
  for (std::size_t i = 0; i < count; ++i) m_words[m_writePos + i] = words[i];
  m_writePos += count;
  return true;
}

bool SimFlash::WriteAt(std::uint32_t byteAddress, const std::uint32_t* words, std::size_t count) {
  if (byteAddress % 4 != 0) return false;
  const std::size_t first = byteAddress / 4;
  // Compared as a subtraction so that first + count cannot wrap. For example, byte address 8 is
  // word 2, and writing 3 words there into an empty flash leaves words 0 and 1 erased.
  if (first > kMaxWords || count > kMaxWords - first) return false;
  if (m_words.size() < first + count) m_words.resize(first + count, kErasedWord);
  for (std::size_t i = 0; i < count; ++i) m_words[first + i] = words[i];
  return true;
}

std::uint32_t SimFlash::Checksum(std::uint32_t wordCount) const {
  std::uint32_t sum = 0;
  const std::size_t n = wordCount < kMaxWords ? wordCount : kMaxWords;
  const std::size_t written = n < m_words.size() ? n : m_words.size();
  for (std::size_t i = 0; i < written; ++i) sum += m_words[i];
  // Each unwritten word adds 0xFFFFFFFF, which wraps to subtracting one: a single stored word 5
  // with wordCount 3 sums to 5 - 2 = 3.
  sum += static_cast<std::uint32_t>(n - written) * kErasedWord;
  return sum;
}

}  // namespace velmora::sim
