/*
 * Answers requests to the link device's own boot loader, all acting on one SimFlash: erase, a
 * block write at a byte address, a checksum over the leading words, and a boot-mode check. Each
 * reply starts with a status byte. A known command whose payload has the wrong length breaks out
 * of the switch and gets BadFrame.
 */
#include "sim/SimLinkBootLoader.h"

namespace velmora::sim {
namespace {

// Little-endian: p[0] is the lowest byte.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

SimReply SimLinkBootLoader::Handle(std::uint8_t command, const std::uint8_t* p,
                                   std::size_t length) {
  SimReply r;
  switch (command) {
    case cmd::LinkBootCheck:
      if (length != 0) break;
      r.Put8(drive_error::Accepted);
      r.Put8(1);
      r.Put8(0);
      return r;
    case cmd::LinkErase:
      if (length != 0) break;
      m_flash.Erase();
      r.Put8(drive_error::Accepted);
      return r;
    case cmd::LinkWrite: {
      // The payload is a 4-byte byte address, a word count n and n words, so its length must be 4n
      // + 5; two words need 13 bytes. A count of 0, or one above kSimMaxBlockWords with a matching
      // length, gets OutOfRange before anything is copied into the fixed buffer.
      const std::size_t n = length >= 5 ? p[4] : 0;
      if (length < 5 || length != 4 * n + 5) break;
      if (n < 1 || n > kSimMaxBlockWords) {
        r.Put8(drive_error::OutOfRange);
        return r;
      }
      std::uint32_t words[kSimMaxBlockWords];
      for (std::size_t i = 0; i < n; ++i) words[i] = U32(p + 5 + 4 * i);
      // WriteAt refuses an unaligned address or one past the flash's end, and that too answers
      // OutOfRange.
      r.Put8(m_flash.WriteAt(U32(p), words, n) ? drive_error::Accepted : drive_error::OutOfRange);
      return r;
    }
    case cmd::LinkChecksum:
      if (length != 4) break;
      r.Put8(drive_error::Accepted);
      r.Put32(m_flash.Checksum(U32(p)));
      return r;
    default:
      r.Put8(drive_error::UnknownCommand);
      return r;
  }
  r.Put8(drive_error::BadFrame);
  return r;
}

}  // namespace velmora::sim
