#pragma once

#include <QDialog>
#include <memory>

#include "core/firmware/DriveDownload.h"
#include "core/firmware/FirmwareImage.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace velmora {

// "DARVIX-C BootLoader": loads a firmware image and downloads it into one drive's boot loader,
// or into every present drive from the selected one upward. The window only shows what the core
// DriveDownload does, one transaction per tick of its 2 ms timer; the download always ends by
// closing the window.
class DriverBoot : public QDialog {
  Q_OBJECT
 public:
  explicit DriverBoot(QWidget* parent = nullptr);
  ~DriverBoot() override;

  void OnFileLoad();  // 1133
  void OnFileSend();  // 1134
  void OnExit();      // 1135
  void OnPrevious();  // 1150
  void OnNext();      // 1149
  // One timer tick (tests call it directly).
  void Step();

  bool Downloading() const { return m_download && !m_download->Finished(); }
  const DriveDownload* Download() const { return m_download.get(); }
  bool TimerActive() const;

  static constexpr int kTimerPeriodMs = 2;

 protected:
  void done(int result) override;

 private:
  void ShowDrive(std::int32_t id);
  void SetDriveButtonsEnabled(bool enabled);
  void EndDownload();
  void PauseTicks();
  void ResumeTicksLater();

  std::shared_ptr<const FirmwareImage> m_image;
  std::unique_ptr<DriveDownload> m_download;
  QTimer* m_timer;
  bool m_resumePending = false;
  QProgressBar* m_progress;
  QLineEdit* m_fileName;
  QLineEdit* m_checksum;
  QLineEdit* m_status1;
  QLineEdit* m_status2;
  QLineEdit* m_drive;
  QPushButton* m_fileLoad;
  QPushButton* m_fileSend;
  QPushButton* m_exit;
  QPushButton* m_previous;
  QPushButton* m_next;
  QCheckBox* m_allDrives;
};

}  // namespace velmora
