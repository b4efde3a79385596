#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// SHA-256 (FIPS 180-4), written here because core must build for Windows with nothing but the
// standard library: no crypto library is part of that cross build. Used for the checksums of
// backup files, not for security.
class Sha256 {
 public:
  Sha256();
  void Update(const void* data, std::size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The 32-byte digest; the object must not be updated afterwards.
  std::array<std::uint8_t, 32> Final();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> m_state;
  std::array<std::uint8_t, 64> m_buffer{};
  std::size_t m_buffered = 0;
  std::uint64_t m_length = 0;  // bytes seen
};

// Lower-case hexadecimal digest of `bytes`.
std::string Sha256Hex(std::string_view bytes);

}  // namespace velmora
