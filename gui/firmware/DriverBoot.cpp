/*
 * Runs the firmware download to one drive or to all drives from a modal window. FILE LOAD reads an
 * image, and FILE SEND creates a DriveDownload over the session link. A timer then calls Step,
 * which ticks the download one transaction at a time. Between ticks the timer is stopped and
 * restarted through a queued call, so the window repaints and answers in between. The chosen drive
 * lives in the session's BootDriveNumber, which << and >> and the download itself move. Closing
 * during a download asks for confirmation first.
 */
#include "gui/firmware/DriverBoot.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/drive/DriveState.h"
#include "gui/app/AppSession.h"
#include "gui/common/DisplayFont.h"
#include "gui/common/Prompts.h"
#include "gui/common/ReportList.h"
#include "gui/common/WindowLanguage.h"
#include "gui/firmware/FirmwareWindow.h"

namespace velmora {

DriverBoot::DriverBoot(QWidget* parent) : QDialog(parent), m_timer(new QTimer(this)) {
  setObjectName(QStringLiteral("driverBoot"));
  setWindowTitle(QStringLiteral("DARVIX-C BootLoader"));

  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("progress1136"));
  m_progress->setTextVisible(false);
  m_fileName = MakeField(this, 1131);
  m_checksum = MakeField(this, 1022);
  m_status1 = MakeField(this, 1023);
  m_status2 = MakeField(this, 1024);
  m_fileLoad = MakeButton(this, 1133, "FILE LOAD");
  m_fileSend = MakeButton(this, 1134, "FILE SEND");
  m_exit = MakeButton(this, 1135, "EXIT");

  auto* motorBox = new QGroupBox(QStringLiteral("Motor No."), this);
  m_previous = MakeButton(motorBox, 1150, "<<");
  m_next = MakeButton(motorBox, 1149, ">>");
  m_drive = MakeField(motorBox, 1148);
  m_drive->setAlignment(Qt::AlignCenter);
  m_drive->setFont(SharedDisplayFont());
  m_drive->setFixedWidth(90);
  for (QPushButton* button : {m_previous, m_next}) button->setFixedWidth(48);
  auto* motorRow = new QHBoxLayout(motorBox);
  motorRow->addWidget(m_previous);
  motorRow->addWidget(m_drive, 1);
  motorRow->addWidget(m_next);
  m_allDrives = new QCheckBox(QStringLiteral("ALL Driver"), this);
  m_allDrives->setObjectName(QStringLiteral("check1151"));

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("FileName"), this), 0, 0);
  fields->addWidget(m_fileName, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("CheckSum"), this), 1, 0);
  fields->addWidget(m_checksum, 1, 1);
  fields->addWidget(m_status1, 2, 0, 1, 2);
  fields->addWidget(m_status2, 3, 0, 1, 2);
  fields->addWidget(m_progress, 4, 0, 1, 2);

  auto* right = new QVBoxLayout;
  right->addWidget(motorBox);
  right->addWidget(m_allDrives);
  right->addStretch(1);
  right->addWidget(m_fileLoad);
  right->addWidget(m_fileSend);
  right->addWidget(m_exit);
  for (QPushButton* button : {m_fileLoad, m_fileSend, m_exit}) button->setMinimumHeight(28);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(fields, 1);
  layout->addLayout(right);
  resize(520, 200);

  connect(m_fileLoad, &QPushButton::clicked, this, &DriverBoot::OnFileLoad);
  connect(m_fileSend, &QPushButton::clicked, this, &DriverBoot::OnFileSend);
  connect(m_exit, &QPushButton::clicked, this, &DriverBoot::OnExit);
  connect(m_previous, &QPushButton::clicked, this, &DriverBoot::OnPrevious);
  connect(m_next, &QPushButton::clicked, this, &DriverBoot::OnNext);
  m_timer->setTimerType(Qt::PreciseTimer);
  m_timer->setInterval(kTimerPeriodMs);
  connect(m_timer, &QTimer::timeout, this, &DriverBoot::Step);

  // FILE SEND stays off until an image is loaded.
  m_fileSend->setEnabled(false);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  // The highest present drive wins. With no drive found, the number kept from an earlier run stays
  // if it is within 1-99.
  const int highest = HighestPresentDrive(Session().DriveTable);
  if (highest != 0) Session().BootDriveNumber = highest;
  // A number left outside the bus by an earlier all-drives run, with no drive to replace it.
  if (Session().BootDriveNumber < 1 || Session().BootDriveNumber > 99) Session().BootDriveNumber = 1;
  ShowDrive(Session().BootDriveNumber);
}

DriverBoot::~DriverBoot() = default;

// A queued restart counts as active, so done can resume ticking even when it was called between
// ticks.
bool DriverBoot::TimerActive() const { return m_timer->isActive() || m_resumePending; }

// A transaction may wait seconds for its reply. The timer stays stopped from one transaction
// until the event loop has come round again (the restart is a posted call, behind the repaints
// and input already queued), so two waits never follow each other without the window
// repainting and answering in between.
void DriverBoot::PauseTicks() { m_timer->stop(); }

void DriverBoot::ResumeTicksLater() {
  // Only one restart is queued at a time.
  if (m_resumePending) return;
  m_resumePending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // done and EndDownload clear the flag, which voids a restart that is already queued.
        if (!m_resumePending) return;
        m_resumePending = false;
        // The timer restarts only if Downloading() still holds when the queued call runs.
        if (Downloading()) m_timer->start();
      },
      Qt::QueuedConnection);
}

void DriverBoot::ShowDrive(std::int32_t id) { m_drive->setText(QString::number(id)); }

void DriverBoot::SetDriveButtonsEnabled(bool enabled) {
  for (QPushButton* button : {m_exit, m_previous, m_next}) button->setEnabled(enabled);
}

void DriverBoot::OnFileLoad() {
  // Ignored while a download runs, so the image cannot change under it.
  if (Downloading()) return;
  auto image = LoadImageWithPrompt(this, m_fileName, m_checksum, m_progress);
  // On failure or cancel nothing changes, and any image loaded before stays.
  if (!image) return;
  m_image = std::move(image);
  m_fileSend->setEnabled(true);
}

void DriverBoot::OnPrevious() {
  if (Downloading()) return;
  const int id = PreviousPresentDrive(Session().DriveTable, Session().BootDriveNumber);
  // 0 means no present drive lies in that direction, so the number stays.
  if (id == 0) return;
  Session().BootDriveNumber = id;
  ShowDrive(id);
}

void DriverBoot::OnNext() {
  if (Downloading()) return;
  const int id = NextPresentDrive(Session().DriveTable, Session().BootDriveNumber);
  if (id == 0) return;
  Session().BootDriveNumber = id;
  ShowDrive(id);
}

void DriverBoot::OnFileSend() {
  // A loaded image is required, and a press during a download is ignored.
  if (!m_image || Downloading()) return;
  const bool all = m_allDrives->isChecked();
  ShowAppMessage(this, all ? QStringLiteral("1") : QStringLiteral("0"));
  // The download starts from BootDriveNumber and receives the table's present drives for an
  // all-drives run.
  m_download = std::make_unique<DriveDownload>(Session().DriveLink(), Session().BootDriveNumber,
                                               m_image, all,
                                               PresentDrivesOfTable(Session().DriveTable));
  m_download->SetLanguage(UiLanguage());
  m_download->SetStatusSink([this](int line, const std::string& text) {
    (line == 1 ? m_status1 : m_status2)->setText(QString::fromStdString(text));
  });
  // The first tick comes one period later; after that, ResumeTicksLater paces the ticks.
  m_timer->start();
}

void DriverBoot::Step() {
  if (!Downloading()) return;
  // The timer stops before Tick, so no timeouts pile up during a long wait for a reply.
  PauseTicks();
  // During the boot check, the field shows the drive being checked before Tick moves on.
  if (m_download->CurrentPhase() == DriveDownload::Phase::BootCheck)
    ShowDrive(m_download->CurrentDrive());
  m_download->Tick();
  // The session follows the download's drive, so after an all-drives run it may hold a number the
  // constructor must correct.
  Session().BootDriveNumber = m_download->CurrentDrive();
  m_progress->setValue(m_download->Progress());
  // Once the boot check passes, loading, sending and the drive buttons are locked; only
  // EndDownload enables the drive buttons again.
  if (m_download->BootCheckPassed() && !m_download->Finished()) {
    m_fileLoad->setEnabled(false);
    m_fileSend->setEnabled(false);
    SetDriveButtonsEnabled(false);
  }
  // A finished download never queues another tick.
  if (m_download->Finished()) return EndDownload();
  ResumeTicksLater();
}

// The message is shown with the timer stopped, so no tick runs under it; then the window
// closes as with OK.
void DriverBoot::EndDownload() {
  m_timer->stop();
  // Voids any restart that is still queued.
  m_resumePending = false;
  SetDriveButtonsEnabled(true);
  const QString text = QString::fromStdString(m_download->Message());
  // Only the NoBootLoader outcome uses the error box; every other outcome uses the application
  // box.
  if (m_download->GetOutcome() == FirmwareDownload::Outcome::NoBootLoader)
    ShowErrorMessage(text);
  else
    ShowAppMessage(this, text);
  accept();
}

void DriverBoot::OnExit() { accept(); }

void DriverBoot::done(int result) {
  if (Downloading()) {
    // Read before the timer stops, so a declined confirmation resumes ticking only if ticks were
    // running or queued.
    const bool ticking = TimerActive();
    m_timer->stop();
    m_resumePending = false;
    if (!ConfirmStopDownload(this)) {
      // The timer restarts at once here, not through a queued call.
      if (ticking) m_timer->start();
      return;
    }
    // The download is cancelled only after confirmation; a close with no download goes straight
    // through.
    m_download->Cancel();
  }
  m_timer->stop();
  m_resumePending = false;
  QDialog::done(result);
}

}  // namespace velmora
