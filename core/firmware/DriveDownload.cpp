/*
 * Downloads a firmware image into drive flash over a Link, one step per Step call, through four
 * phases: boot check, erase, write and checksum. In single-drive mode the first failure ends the
 * run. In all-drives mode, failures become report lines and NextDrive moves on to the next present
 * drive; once none are left, the run ends with the report or with success. When a block's reply is
 * not clean, ProbeBlock compares prefix checksums to learn whether the block landed zero, one or
 * two times. The word just past the image must then sum as expected before the whole-image
 * checksum is compared.
 */
#include "core/firmware/DriveDownload.h"

#include <cstdarg>
#include <cstdio>

#include "core/drive/DriveOps.h"
#include "core/link/DriveError.h"
#include "core/link/Link.h"

namespace velmora {

namespace {
// vsnprintf cuts any text longer than 127 characters.
std::string Format(const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}
}  // namespace

// id 0 is skipped and keeps its value-initialized entry; a drive counts as present when its
// record's driveType is not 0.
DrivePresence PresentDrivesOfTable(const DriveRecordTable& table) {
  DrivePresence present{};
  for (int id = 1; id < kDriveCount; ++id) present[id] = table[id].driveType != 0;
  return present;
}

// m_drive starts at bootDrive, which is checked whether or not it is marked present; NextDrive
// only moves to higher ids.
DriveDownload::DriveDownload(Link& link, std::int32_t bootDrive,
                             std::shared_ptr<const FirmwareImage> image, bool allDrives,
                             const DrivePresence& present, int eraseAttempts)
    : FirmwareDownload(link, bootDrive, std::move(image), eraseAttempts),
      m_allDrives(allDrives),
      m_present(present),
      m_drive(bootDrive) {}

// Runs one phase action per call. In the checksum phase, CheckPastEnd repeats until it passes, and
// CompareChecksum runs after that.
void DriveDownload::Step() {
  // A line that is gone answers nothing: end now rather than wait out request after request.
  if (GetLink().LineGone()) {
    // In all-drives mode, a gone line ends the whole run with NoReply and the report so far, since
    // no later drive can answer either.
    if (!m_allDrives) {
      EndIfLineGone(Where());
      return;
    }
    AddReport(" [%d] 0x%lx - Line Gone\n", m_drive, static_cast<unsigned long>(m_address));
    return End(Outcome::NoReply, 0, m_report);
  }
  switch (m_phase) {
    case Phase::BootCheck: return BootCheck();
    case Phase::Erase: return Erase();
    case Phase::Write: return Write();
    case Phase::Checksum: return m_pastEndChecked ? CompareChecksum() : CheckPastEnd();
  }
}

// Drive 3 gives "[ 3] ".
std::string DriveDownload::Where() const { return Format("[%2d] ", m_drive); }

// Too many requests in a row unanswered: this drive is gone (the next one may still answer).
bool DriveDownload::Silent(int result) {
  // Returns true when the caller must stop this step. In all-drives mode, a true CountSilence
  // reports this drive and moves on instead of ending the run.
  if (!m_allDrives) return EndIfSilent(result, Where());
  if (!CountSilence(result)) return false;
  AddReport(" [%d] 0x%lx - No Reply\n", m_drive, static_cast<unsigned long>(m_address));
  NextDrive();
  return true;
}

// Each report line counts as one failure, and m_failures decides how NextDrive ends the run.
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
  const auto reply = Darvix_BootModeCheck(GetLink(), static_cast<std::uint8_t>(m_drive));
  const int result = reply.result;
  const std::int32_t major = result == 1 ? reply.value.major : 0;
  const std::int32_t minor = result == 1 ? reply.value.minor : 0;
  SetLastResult(result);
  // A reply with major 0 or 0xFF is treated like no reply. On success, every per-drive counter and
  // position is reset, so writing starts at word 0 and address 0.
  if (result == 1 && major != 0 && major != 0xFF) {
    m_bootPassed = true;
    SetStatus(1, Format(m_allDrives ? "BOOTVER %d %d(AllMode)" : "BOOTVER %d %d", major, minor));
    SetPercent(0);
    m_phase = Phase::Erase;
    m_next = 0;
    m_address = 0;
    m_probe = Probe::None;
    m_pastEndChecked = false;
    ResetEraseAttempts();
    ResetSilence();
    SetStatus(2, "Flash Erase");
    return;
  }
  // In single-drive mode the run ends; in all-drives mode the drive is reported as missing and
  // skipped.
  if (!m_allDrives) return End(Outcome::NoBootLoader, result, DriveErrorMessage(163, GetLanguage()));
  AddReport(" [%d] - No Exist\n", m_drive);
  NextDrive();
}

void DriveDownload::Erase() {
  const int result = Darvix_EraseFlash(GetLink(), static_cast<std::uint8_t>(m_drive));
  SetLastResult(result);
  if (result == 1) {
    EraseAccepted();
    m_phase = Phase::Write;
    SetStatus(2, "Flash Erase OK");
    // m_writeFailures counts the writes of this drive only; ProbeBlock compares it with
    // kWriteResendLimit.
    m_writeFailures = 0;
    return;
  }
  // EraseGivenUp is false until the attempt limit is reached, and the erase is sent again on the
  // next Step.
  if (!EraseGivenUp(result)) return;  // sent again on the next tick
  if (!m_allDrives) {
    return End(Outcome::EraseFailed, result,
               Format("[%2d] Flash Erase failed %d times", m_drive, EraseAttemptLimit()));
  }
  AddReport(" [%d] - Flash Erase Fail\n", m_drive);
  NextDrive();
}

namespace {
// Frames written to `id` so far: more than one for a block means the link resent it.
std::uint64_t RequestsTo(const Link& link, std::int32_t id) {
  // An id without a stats entry gives 0.
  for (const DriveLinkStats& d : link.Stats().drives)
    if (d.driveId == id) return d.requests;
  return 0;
}
}  // namespace

void DriveDownload::Write() {
  if (m_probe != Probe::None) return ProbeBlock();
  const std::uint32_t count = m_image->WordCount();
  // All words have been written, or the image has none, so CheckPastEnd runs in this same call.
  if (m_next >= count) {
    m_phase = Phase::Checksum;  // an image without words has nothing to write
    return CheckPastEnd();
  }
  const int percent = PercentAt(m_next);
  SetPercent(percent);
  SetStatus(2, AddressText(m_address, percent));
  const std::uint32_t first = m_next;
  const int n = BlockWords(first);
  // If, after a result of 1, exactly one more frame went to this drive, the block was sent once
  // and answered cleanly, so it counts as done without a probe.
  const std::uint64_t before = RequestsTo(GetLink(), m_drive);
  const int result =
      Darvix_WriteFlashBlock(GetLink(), static_cast<std::uint8_t>(m_drive),
                             m_image->words.data() + first, n);
  SetLastResult(result);
  m_blockFirst = first;
  m_blockWords = n;
  if (result == 1 && RequestsTo(GetLink(), m_drive) - before == 1) {
    Silent(result);
    return BlockDone();
  }
  // Lost, damaged or resent reply: the block may be in the flash zero, one or two times.
  if (result == 0) ++m_writeFailures;
  if (Silent(result)) return;
  // Later Step calls go to ProbeBlock until the block's fate is known.
  m_probe = Probe::Landed;
}

// One prefix-checksum query per tick until the block's fate is known.
void DriveDownload::ProbeBlock() {
  const std::uint32_t first = m_blockFirst;
  const auto n = static_cast<std::uint32_t>(m_blockWords);
  // once is the expected sum up to the block's end; none is the sum before it plus n erased words,
  // what the drive reports when the block never landed.
  const std::uint32_t once = ExpectedSum(std::uint64_t{first} + n);
  const std::uint32_t none = ExpectedSum(first) + n * kErasedWord;
  char where[64];
  std::snprintf(where, sizeof where, "ADDRESS 0x%lx: ", static_cast<unsigned long>(m_address));
  if (once == none) {
    // Its words sum like erased flash: how often it landed cannot be read back.
    return DriveFailed(std::string(where) + "the block's reply did not come back clean and its "
                       "words sum like erased flash, so how often it landed cannot be read back",
                       " [%d] 0x%lx - Write Err\n");
  }
  // The twice probe covers 2n words past first and expects the block once followed by n erased
  // words; a second copy would show in those words.
  const bool twice = m_probe == Probe::Twice;
  const std::uint32_t words = first + n * (twice ? 2 : 1);
  const std::uint32_t single = twice ? once + n * kErasedWord : once;
  const auto reply =
      Darvix_GetFlashChecksum(GetLink(), static_cast<std::uint8_t>(m_drive), words, single);
  const int result = reply.result;
  const std::uint32_t sum = result == 1 ? reply.value : 0;
  SetLastResult(result);
  if (Silent(result)) return;
  if (result != 1) return;  // asked again on the next tick
  // On the first probe, once means the block is there, and a second copy is checked next. none
  // means it is missing: Write resends the same block until m_writeFailures reaches
  // kWriteResendLimit.
  if (!twice) {
    if (sum == once) {
      m_probe = Probe::Twice;
      return;
    }
    if (sum == none) {  // never reached the flash: resent, as a request that was lost
      m_probe = Probe::None;
      if (m_writeFailures < kWriteResendLimit) return;  // m_next still names the block
      return DriveFailed(std::string(where) + "the block did not reach the drive",
                         " [%d] 0x%lx - Write Err\n");
    }
    return DriveFailed(std::string(where) + "the flash does not hold the image",
                       " [%d] 0x%lx - Write Err\n");
  }
  // The block is there exactly once, so BlockDone advances past it.
  if (sum == single) {
    m_probe = Probe::None;
    return BlockDone();
  }
  // With P = ExpectedSum(first) and block sum B, once = P + B, and a duplicate gives P + 2B = once
  // + (once - P).
  DriveFailed(std::string(where) + (sum == once + (once - ExpectedSum(first))
                                        ? "the block landed twice"
                                        : "the flash does not hold the image"),
              " [%d] 0x%lx - Write Err\n");
}

void DriveDownload::BlockDone() {
  // Each word is 4 bytes, so a 64-word block moves the address by 256.
  m_address += 4 * static_cast<std::uint32_t>(m_blockWords);
  m_next = m_blockFirst + static_cast<std::uint32_t>(m_blockWords);
  if (m_next >= m_image->WordCount()) m_phase = Phase::Checksum;
}

// The word after the image must read erased: a block that landed twice, or an erase that left
// older words behind, shows there.
void DriveDownload::CheckPastEnd() {
  const std::uint32_t count = m_image->WordCount();
  // count + 1 words cover the image and the one word after it.
  const std::uint32_t expected = ExpectedSum(std::uint64_t{count} + 1);
  const auto reply =
      Darvix_GetFlashChecksum(GetLink(), static_cast<std::uint8_t>(m_drive), count + 1, expected);
  const int result = reply.result;
  const std::uint32_t sum = result == 1 ? reply.value : 0;
  SetLastResult(result);
  if (Silent(result)) return;
  // A reply that is neither a result of 1 nor enough silence to stop leaves the phase unchanged,
  // so the same query is sent on the next Step.
  if (result != 1) return;  // asked again on the next tick
  if (sum != expected) {
    // The reported address is the byte address of the word just past the image.
    m_address = 4 * count;
    if (m_allDrives) {
      AddReport(" [%d],%lx %lx - Checksum Err\n", m_drive, static_cast<unsigned long>(expected),
                static_cast<unsigned long>(sum));
      return NextDrive();
    }
    return End(Outcome::ChecksumFailed, result,
               FailureText(Where(), PastEndText(expected, sum, count + 1)));
  }
  // Later Step calls in this phase go to CompareChecksum.
  m_pastEndChecked = true;
}

void DriveDownload::CompareChecksum() {
  const std::uint32_t imageSum = m_image->checksum;
  // Cleared first: a query without reply must not compare the previous drive's answer.
  m_deviceChecksum = 0;
  const auto reply = Darvix_GetFlashChecksum(GetLink(), static_cast<std::uint8_t>(m_drive),
                                             m_image->WordCount(), imageSum);
  const int result = reply.result;
  if (result == 1) m_deviceChecksum = reply.value;
  SetLastResult(result);
  const bool match = result == 1 && m_deviceChecksum == imageSum;
  SetStatus(2, ChecksumText(imageSum, m_deviceChecksum));
  // In all-drives mode a mismatch is only reported, and the run moves to the next drive either
  // way.
  if (m_allDrives) {
    if (!match)
      AddReport(" [%d],%lx %lx - Checksum Err\n", m_drive, static_cast<unsigned long>(imageSum),
                static_cast<unsigned long>(m_deviceChecksum));
    return NextDrive();
  }
  if (match) return End(Outcome::Succeeded, result, DownloadSucceededText(GetLanguage()));
  End(Outcome::ChecksumFailed, result,
      FailureText(Where(), result == 1 ? "the flash checksum does not match the image"
                                       : "no reply to the checksum query"));
}

// In single-drive mode every write failure ends the run as ChecksumFailed with the last result.
// reportFormat receives the drive and the address.
void DriveDownload::DriveFailed(const std::string& why, const char* reportFormat) {
  if (!m_allDrives) return End(Outcome::ChecksumFailed, LastResult(), FailureText(Where(), why));
  AddReport(reportFormat, m_drive, static_cast<unsigned long>(m_address));
  NextDrive();
}

void DriveDownload::NextDrive() {
  // Picks the next present id above the current one. BootCheck then resets the per-drive state,
  // and the probe and past-end flag are cleared here.
  for (std::int32_t id = m_drive + 1; id < kDriveCount; ++id) {
    if (m_present[static_cast<std::size_t>(id)]) {
      m_drive = id;
      m_phase = Phase::BootCheck;
      m_probe = Probe::None;
      m_pastEndChecked = false;
      return;
    }
  }
  // No drive is left: the run ends with FailReport when any report line was added, and with
  // success otherwise.
  m_drive = kDriveCount;
  if (m_failures > 0) return End(Outcome::FailReport, LastResult(), m_report);
  End(Outcome::Succeeded, LastResult(), AllDownloadSucceededText(GetLanguage()));
}

}  // namespace velmora
