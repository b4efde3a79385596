#include "core/firmware/LinkDownload.h"

#include <cstdio>

#include "core/drive/DriveOps.h"

namespace velmora {

LinkDownload::LinkDownload(std::shared_ptr<const FirmwareImage> image, int eraseAttempts)
    : FirmwareDownload(0, std::move(image), eraseAttempts) {}

void LinkDownload::Step() {
  switch (m_phase) {
    case Phase::BootCheck: return BootCheck();
    case Phase::Erase: return Erase();
    case Phase::Write: return Write();
    case Phase::Checksum: return CompareChecksum();
  }
}

void LinkDownload::BootCheck() {
  SetStatus(1, "Boot Mode Check");
  std::int32_t major = 0;
  std::int32_t minor = 0;
  const int result = Qubix_BootModeCheck(major, minor);
  SetLastResult(result);
  if (result != 1) return End(Outcome::NoBootLoader, result, {});
  SetStatus(1, {});
  m_next = 0;
  m_address = 0;
  m_phase = Phase::Erase;
  SetStatus(2, "Flash Erase");
}

void LinkDownload::Erase() {
  const int result = Qubix_EraseFlash();
  SetLastResult(result);
  if (result == 1) {
    m_phase = Phase::Write;
    SetStatus(2, "Flash Erase OK");
    return;
  }
  if (EraseGivenUp()) {
    char text[64];
    std::snprintf(text, sizeof text, "Flash Erase failed %d times", EraseAttemptLimit());
    End(Outcome::EraseFailed, result, text);
  }
}

void LinkDownload::Write() {
  const std::uint32_t count = m_image->WordCount();
  if (m_next >= count) {
    m_phase = Phase::Checksum;  // an image without words has nothing to write
    return CompareChecksum();
  }
  const int percent = PercentAt(m_next);
  SetPercent(percent);
  SetStatus(2, AddressText(m_address, percent));
  const std::uint32_t first = m_next;
  const int n = BlockWords(first);
  if (m_trace) {
    for (int i = 0; i < n && first + i < kTracedWords; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "%d %lx %ld\n", i,
                    static_cast<unsigned long>(m_image->words[first + i]),
                    static_cast<long>(first + i + 1));
      m_trace(line);
    }
  }
  m_next += static_cast<std::uint32_t>(n);
  if (m_next >= count) m_phase = Phase::Checksum;
  // Never resent: a lost reply leaves the block to the checksum comparison.
  SetLastResult(Qubix_WriteFlashBlock(m_address, m_image->words.data() + first, n));
  m_address += 4 * static_cast<std::uint32_t>(n);
}

void LinkDownload::CompareChecksum() {
  const std::uint32_t imageSum = m_image->checksum;
  m_deviceChecksum = 0;
  const int result = Qubix_GetFlashChecksum(m_image->WordCount(), m_deviceChecksum);
  SetLastResult(result);
  SetStatus(2, ChecksumText(imageSum, m_deviceChecksum));
  if (result == 1 && m_deviceChecksum == imageSum)
    return End(Outcome::Succeeded, result, kDownloadSucceededText);
  End(Outcome::ChecksumFailed, result, kDownloadFailedText);
}

}  // namespace velmora
