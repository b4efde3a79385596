#include "core/firmware/DriveDownload.h"

#include <cstdarg>
#include <cstdio>

#include "core/drive/DriveOps.h"
#include "core/firmware/FirmwareState.h"

namespace velmora {

namespace {
std::string Format(const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}
}  // namespace

DrivePresence PresentDrivesOfTable() {
  DrivePresence present{};
  for (int id = 1; id < kDriveCount; ++id) present[id] = DriveTable[id].driveType != 0;
  return present;
}

DriveDownload::DriveDownload(std::int32_t bootDrive, std::shared_ptr<const FirmwareImage> image,
                             bool allDrives, const DrivePresence& present, int eraseAttempts)
    : FirmwareDownload(bootDrive, std::move(image), eraseAttempts),
      m_allDrives(allDrives),
      m_present(present),
      m_drive(bootDrive) {}

void DriveDownload::Step() {
  switch (m_phase) {
    case Phase::BootCheck: return BootCheck();
    case Phase::Erase: return Erase();
    case Phase::Write: return Write();
    case Phase::Checksum: return CompareChecksum();
  }
}

void DriveDownload::AddReport(const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m_report += text;
  ++m_failures;
}

void DriveDownload::BootCheck() {
  SetStatus(1, Format(m_allDrives ? "[%2d] Boot Mode Check-AllMode" : "[%2d] Boot Mode Check",
                      m_drive));
  std::int32_t major = 0;
  std::int32_t minor = 0;
  const int result = Darvix_BootModeCheck(static_cast<std::uint8_t>(m_drive), major, minor);
  SetLastResult(result);
  if (result == 1 && major != 0 && major != 0xFF) {
    m_bootPassed = true;
    SetStatus(1, Format(m_allDrives ? "BOOTVER %d %d(AllMode)" : "BOOTVER %d %d", major, minor));
    SetPercent(0);
    m_phase = Phase::Erase;
    m_next = 0;
    m_address = 0;
    ResetEraseAttempts();
    SetStatus(2, "Flash Erase");
    return;
  }
  if (!m_allDrives) return End(Outcome::NoBootLoader, result, kNoBootLoaderText);
  AddReport(" [%d] - No Exist\n", m_drive);
  NextDrive();
}

void DriveDownload::Erase() {
  const int result = Darvix_EraseFlash(static_cast<std::uint8_t>(m_drive));
  SetLastResult(result);
  if (result == 1) {
    m_phase = Phase::Write;
    SetStatus(2, "Flash Erase OK");
    WriteFailureCount = 0;
    return;
  }
  if (!EraseGivenUp()) return;  // sent again on the next tick
  if (!m_allDrives) {
    return End(Outcome::EraseFailed, result,
               Format("[%2d] Flash Erase failed %d times", m_drive, EraseAttemptLimit()));
  }
  AddReport(" [%d] - Flash Erase Fail\n", m_drive);
  NextDrive();
}

void DriveDownload::Write() {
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
  m_next += static_cast<std::uint32_t>(n);
  const int result =
      Darvix_WriteFlashBlock(static_cast<std::uint8_t>(m_drive), m_image->words.data() + first, n);
  SetLastResult(result);
  if (result == 1 || result == -1) {
    // A reply that failed its CRC twice still shows the drive took the block.
    m_address += 4 * static_cast<std::uint32_t>(n);
  } else if (++WriteFailureCount < kWriteResendLimit) {
    m_next = first;
  }
  if (m_next >= count) m_phase = Phase::Checksum;
}

void DriveDownload::CompareChecksum() {
  const std::uint32_t imageSum = m_image->checksum;
  // Cleared first: a query without reply must not compare the previous drive's answer.
  m_deviceChecksum = 0;
  const int result = Darvix_GetFlashChecksum(static_cast<std::uint8_t>(m_drive),
                                             m_image->WordCount(), imageSum, m_deviceChecksum);
  SetLastResult(result);
  const bool match = result == 1 && m_deviceChecksum == imageSum;
  SetStatus(2, ChecksumText(imageSum, m_deviceChecksum));
  if (m_allDrives) {
    if (!match)
      AddReport(" [%d],%lx %lx - Checksum Err\n", m_drive, static_cast<unsigned long>(imageSum),
                static_cast<unsigned long>(m_deviceChecksum));
    return NextDrive();
  }
  if (match) return End(Outcome::Succeeded, result, kDownloadSucceededText);
  End(Outcome::ChecksumFailed, result, kDownloadFailedText);
}

void DriveDownload::NextDrive() {
  for (std::int32_t id = m_drive + 1; id < kDriveCount; ++id) {
    if (m_present[static_cast<std::size_t>(id)]) {
      m_drive = id;
      m_phase = Phase::BootCheck;
      return;
    }
  }
  m_drive = kDriveCount;
  if (m_failures > 0) return End(Outcome::FailReport, LastResult(), m_report);
  End(Outcome::Succeeded, LastResult(), kAllDownloadSucceededText);
}

}  // namespace velmora
