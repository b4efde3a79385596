#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/drive/DriveState.h"
#include "core/firmware/FirmwareDownload.h"

namespace velmora {

// Which drive IDs 0 ... 99 are present (driveType not 0), copied in at construction.
using DrivePresence = std::array<bool, kDriveCount>;
DrivePresence PresentDrivesOfTable(const DriveRecordTable& table);

inline constexpr const char* kNoBootLoaderText = "드라이버에 부트로더가 존재하지 않습니다.";
inline constexpr const char* kAllDownloadSucceededText = "ALL 다운로드 성공 !";
inline constexpr const char* kFailReportHead = "FAIL REPORT :";

// The download into the boot loader of one drive, or in all-drives mode of the start drive and
// every present drive above it. Per drive, one transaction per tick: boot-mode check (major
// version neither 0 nor 0xFF), erase (eraseAttempts tries, each shown), blocks of up to ten
// words in image order, then the checksum comparison. A checksum query without reply always
// counts as a mismatch, whatever was answered before.
//
// A block carries no address and the boot loader appends it, so a block whose reply was lost
// or damaged (the link resends after a bad CRC) may be in the flash once, twice or not at all.
// Such a block is not resent blindly: prefix checksums tell where the flash stands (the sum over
// the image up to the block's end, then over one block more, which reads erased words when the
// block landed once). Absent: resent while fewer than 3 writes went unanswered since the last
// successful erase. Landed twice, or a block whose sum cannot be told from erased flash: the
// download fails and must be repeated.
// Before the final comparison the sum over one word past the image must show erased flash, so
// anything written beyond the image fails the download too.
//
// Ends: single mode Succeeded ("다운로드 성공 !"), ChecksumFailed ("다운로드 실패 !" and a line
// saying why), NoBootLoader ("드라이버에 부트로더가 존재하지 않습니다."), EraseFailed, or NoReply
// (the line gone, or kSilentLimit requests in a row unanswered); all-drives mode Succeeded
// ("ALL 다운로드 성공 !"), FailReport ("FAIL REPORT :" and one entry per failed drive) or
// NoReply when the line is gone.
class DriveDownload : public FirmwareDownload {
 public:
  enum class Phase { BootCheck = 1, Erase = 2, Write = 3, Checksum = 4 };

  DriveDownload(Link& link, std::int32_t bootDrive, std::shared_ptr<const FirmwareImage> image,
                bool allDrives, const DrivePresence& present, int eraseAttempts = kEraseAttempts);

  bool AllDrives() const { return m_allDrives; }
  // The drive the next tick talks to; 100 after the last drive of an all-drives run.
  std::int32_t CurrentDrive() const { return m_drive; }
  Phase CurrentPhase() const { return m_phase; }
  // True from the first successful boot-mode check on: the window locks its buttons.
  bool BootCheckPassed() const { return m_bootPassed; }
  int FailureCount() const { return m_failures; }
  // True once the sum over one word past the image showed erased flash (the final comparison
  // comes next).
  bool PastEndChecked() const { return m_pastEndChecked; }
  const std::string& FailReport() const { return m_report; }

  static constexpr int kWriteResendLimit = 3;

 protected:
  void Step() override;

 private:
  // Where a write stands whose reply did not come back clean.
  enum class Probe { None, Landed, Twice };

  void BootCheck();
  void Erase();
  void Write();
  void ProbeBlock();
  void BlockDone();
  void CheckPastEnd();
  void CompareChecksum();
  // This drive failed with `why`: single mode ends ChecksumFailed; all-drives mode reports it
  // and goes on with the next drive.
  void DriveFailed(const std::string& why, const char* reportFormat);
  bool Silent(int result);
  void NextDrive();
  void AddReport(const char* format, ...);
  std::string Where() const;

  bool m_allDrives;
  DrivePresence m_present;
  std::int32_t m_drive;
  Phase m_phase = Phase::BootCheck;
  bool m_bootPassed = false;
  Probe m_probe = Probe::None;
  std::uint32_t m_blockFirst = 0;
  int m_blockWords = 0;
  bool m_pastEndChecked = false;
  int m_failures = 0;
  // Block writes without a reply since the last successful erase: the first two are resent,
  // from the third on a block is given up.
  int m_writeFailures = 0;
  std::string m_report = kFailReportHead;
};

}  // namespace velmora
