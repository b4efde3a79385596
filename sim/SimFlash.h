#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::sim {

// Program flash behind a boot loader: erased, then written in blocks of words.
class SimFlash {
 public:
  static constexpr std::size_t kMaxWords = 256 * 1024;  // 1 MiB, bigger than any image
  static constexpr std::uint32_t kErasedWord = 0xFFFFFFFF;

  void Erase();
  // Sequential writes start again at word 0 without erasing: the flash keeps its words until
  // they are written over (an erase that failed without saying so).
  void Rewind() { m_writePos = 0; }
  // Next block of a sequential download, at the write position. False when the flash is full.
  bool Append(const std::uint32_t* words, std::size_t count);
  // Block at a byte address (word aligned); a gap before it reads as erased words.
  bool WriteAt(std::uint32_t byteAddress, const std::uint32_t* words, std::size_t count);
  // Wrapping 32-bit sum of the first `wordCount` words of the flash, as a boot loader reads
  // them: words never written read as erased (0xFFFFFFFF); the sum stops at the flash's end.
  std::uint32_t Checksum(std::uint32_t wordCount) const;

  const std::vector<std::uint32_t>& Words() const { return m_words; }
  bool Erased() const { return m_erased; }

 private:
  std::vector<std::uint32_t> m_words;
  std::size_t m_writePos = 0;
  bool m_erased = false;
};

}  // namespace velmora::sim
