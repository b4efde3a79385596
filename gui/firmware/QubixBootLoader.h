#pragma once

#include <QDialog>
#include <memory>

#include "core/firmware/FirmwareImage.h"
#include "core/firmware/LinkDownload.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace velmora {

// "QUBIX BootLoader": downloads a firmware image into the link device's own boot loader. FILE
// SEND runs the boot-mode check itself; only when the device answers does the 2 ms timer tick
// the core LinkDownload. FILE LOAD and FILE SEND stay disabled from then until the end, so the
// image under transfer cannot change.
class QubixBootLoader : public QDialog {
  Q_OBJECT
 public:
  explicit QubixBootLoader(QWidget* parent = nullptr);
  ~QubixBootLoader() override;

  void OnFileLoad();  // 1127
  void OnFileSend();  // 1128
  void OnExit();      // 1129
  // One timer tick (tests call it directly).
  void Step();

  bool Downloading() const { return m_download && !m_download->Finished(); }
  const LinkDownload* Download() const { return m_download.get(); }
  bool TimerActive() const;

  static constexpr int kTimerPeriodMs = 2;

 protected:
  void done(int result) override;

 private:
  void EndDownload();
  void PauseTicks();
  void ResumeTicksLater();

  std::shared_ptr<const FirmwareImage> m_image;
  std::unique_ptr<LinkDownload> m_download;
  QTimer* m_timer;
  bool m_resumePending = false;
  QProgressBar* m_progress;
  QLineEdit* m_fileName;
  QLineEdit* m_checksum;
  QLineEdit* m_status1;
  QLineEdit* m_status2;
  QPushButton* m_fileLoad;
  QPushButton* m_fileSend;
  QPushButton* m_exit;
};

}  // namespace velmora
