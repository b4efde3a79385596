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
DrivePresence PresentDrivesOfTable();

inline constexpr const char* kNoBootLoaderText = "드라이버에 부트로더가 존재하지 않습니다.";
inline constexpr const char* kAllDownloadSucceededText = "ALL 다운로드 성공 !";
inline constexpr const char* kFailReportHead = "FAIL REPORT :";

// The download into the boot loader of one drive, or in all-drives mode of the start drive and
// every present drive above it. Per drive, one transaction per tick: boot-mode check (major
// version neither 0 nor 0xFF), erase (repeated until it succeeds), blocks of up to ten words in
// image order (a block without reply is resent while WriteFailureCount is below 3, later ones
// are given up), then the checksum comparison. A checksum query without reply always counts as
// a mismatch, whatever was answered before.
//
// Ends: single mode Succeeded ("다운로드 성공 !"), ChecksumFailed ("다운로드 실패 !") or
// NoBootLoader ("드라이버에 부트로더가 존재하지 않습니다."); all-drives mode Succeeded
// ("ALL 다운로드 성공 !") or FailReport ("FAIL REPORT :" and one entry per failed drive).
class DriveDownload : public FirmwareDownload {
 public:
  enum class Phase { BootCheck = 1, Erase = 2, Write = 3, Checksum = 4 };

  DriveDownload(std::int32_t bootDrive, std::shared_ptr<const FirmwareImage> image, bool allDrives,
                const DrivePresence& present, int eraseAttempts = 0);

  bool AllDrives() const { return m_allDrives; }
  // The drive the next tick talks to; 100 after the last drive of an all-drives run.
  std::int32_t CurrentDrive() const { return m_drive; }
  Phase CurrentPhase() const { return m_phase; }
  // True from the first successful boot-mode check on: the window locks its buttons.
  bool BootCheckPassed() const { return m_bootPassed; }
  int FailureCount() const { return m_failures; }
  const std::string& FailReport() const { return m_report; }

  static constexpr int kWriteResendLimit = 3;

 protected:
  void Step() override;

 private:
  void BootCheck();
  void Erase();
  void Write();
  void CompareChecksum();
  void NextDrive();
  void AddReport(const char* format, ...);

  bool m_allDrives;
  DrivePresence m_present;
  std::int32_t m_drive;
  Phase m_phase = Phase::BootCheck;
  bool m_bootPassed = false;
  int m_failures = 0;
  std::string m_report = kFailReportHead;
};

}  // namespace velmora
