/*
 * Builds the QUBIX boot-loader window and drives a LinkDownload from it. FILE LOAD stores a shared
 * image. FILE SEND creates the download, routes its two status lines into the fields and runs the
 * boot-mode check at once; only when that check passes does the timer start. Each Step pauses the
 * timer, ticks one transaction and posts its own restart. The end of a download, or closing the
 * window, stops the timer and clears any pending restart before the dialog closes.
 */
#include "gui/firmware/QubixBootLoader.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/common/Prompts.h"
#include "gui/common/ReportList.h"
#include "gui/common/WindowLanguage.h"
#include "gui/common/Trace.h"
#include "gui/firmware/FirmwareWindow.h"
#include "gui/app/AppSession.h"

namespace velmora {

QubixBootLoader::QubixBootLoader(QWidget* parent) : QDialog(parent), m_timer(new QTimer(this)) {
  setObjectName(QStringLiteral("qubixBootLoader"));
  setWindowTitle(QStringLiteral("QUBIX BootLoader"));

  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("progress1130"));
  m_progress->setTextVisible(false);
  m_fileName = MakeField(this, 1131);
  m_checksum = MakeField(this, 1022);
  m_status1 = MakeField(this, 1023);
  m_status2 = MakeField(this, 1024);
  m_fileLoad = MakeButton(this, 1127, "FILE LOAD");
  m_fileSend = MakeButton(this, 1128, "FILE SEND");
  m_exit = MakeButton(this, 1129, "EXIT");

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("FileName"), this), 0, 0);
  fields->addWidget(m_fileName, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("CheckSum"), this), 1, 0);
  fields->addWidget(m_checksum, 1, 1);
  fields->addWidget(m_status1, 2, 0, 1, 2);
  fields->addWidget(m_status2, 3, 0, 1, 2);
  fields->addWidget(m_progress, 4, 0, 1, 2);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_fileLoad);
  buttons->addWidget(m_fileSend);
  buttons->addStretch(1);
  buttons->addWidget(m_exit);
  for (QPushButton* button : {m_fileLoad, m_fileSend, m_exit}) button->setMinimumHeight(28);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(fields, 1);
  layout->addLayout(buttons);
  resize(460, 180);

  connect(m_fileLoad, &QPushButton::clicked, this, &QubixBootLoader::OnFileLoad);
  connect(m_fileSend, &QPushButton::clicked, this, &QubixBootLoader::OnFileSend);
  connect(m_exit, &QPushButton::clicked, this, &QubixBootLoader::OnExit);
  m_timer->setTimerType(Qt::PreciseTimer);
  m_timer->setInterval(kTimerPeriodMs);
  connect(m_timer, &QTimer::timeout, this, &QubixBootLoader::Step);

  // FILE SEND stays disabled until an image has been loaded, and OnFileSend also refuses while
  // m_image is null.
  m_fileSend->setEnabled(false);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
}

QubixBootLoader::~QubixBootLoader() = default;

bool QubixBootLoader::TimerActive() const { return m_timer->isActive() || m_resumePending; }

// A transaction may wait seconds for its reply. The timer stays stopped from one transaction
// until the event loop has come round again (the restart is a posted call, behind the repaints
// and input already queued), so two waits never follow each other without the window
// repainting and answering in between.
void QubixBootLoader::PauseTicks() { m_timer->stop(); }

void QubixBootLoader::ResumeTicksLater() {
  // At most one restart is queued at a time, so a second call before it runs does nothing.
  if (m_resumePending) return;
  m_resumePending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // EndDownload and done clear the flag, which turns an already queued restart into a no-op
        // and keeps it from restarting a finished or cancelled download.
        if (!m_resumePending) return;
        m_resumePending = false;
        if (Downloading()) m_timer->start();
      },
      Qt::QueuedConnection);
}

void QubixBootLoader::OnFileLoad() {
  if (Downloading()) return;
  auto image = LoadImageWithPrompt(this, m_fileName, m_checksum, m_progress);
  if (!image) return;
  m_image = std::move(image);
  m_fileSend->setEnabled(true);
}

void QubixBootLoader::OnFileSend() {
  if (!m_image || Downloading()) return;
  // Each send starts a fresh LinkDownload, and the previous one, whether finished or refused, is
  // released here.
  m_download = std::make_unique<LinkDownload>(Session().DriveLink(), m_image);
  m_download->SetLanguage(UiLanguage());
  m_download->SetStatusSink([this](int line, const std::string& text) {
    QLineEdit* field = line == 1 ? m_status1 : m_status2;
    field->setText(QString::fromStdString(text));
    // FILE SEND's own boot-mode check waits up to 2 s for its reply: show its line first.
    if (!m_timer->isActive()) field->repaint();
  });
  m_download->SetTraceSink([](const std::string& line) { qCDebug(lcTrace, "%s", line.c_str()); });
  m_download->Tick();  // the boot-mode check
  if (!m_download->BootCheckPassed()) {
    // No answer: the window stays idle; FILE SEND may be pressed again.
    m_download.reset();
    return;
  }
  m_fileLoad->setEnabled(false);
  m_fileSend->setEnabled(false);
  m_timer->start();
}

void QubixBootLoader::Step() {
  if (!Downloading()) return;
  // Stopping first keeps the timer from firing again while a Tick blocks waiting for a reply.
  PauseTicks();
  m_download->Tick();
  m_progress->setValue(m_download->Progress());
  // A finished download gets no restart, and EndDownload closes the window.
  if (m_download->Finished()) return EndDownload();
  ResumeTicksLater();
}

void QubixBootLoader::EndDownload() {
  m_timer->stop();
  m_resumePending = false;
  m_fileLoad->setEnabled(true);
  m_fileSend->setEnabled(true);
  // The download's closing message is shown modally before accept, so every download ends with the
  // window closing.
  ShowAppMessage(this, QString::fromStdString(m_download->Message()));
  accept();
}

void QubixBootLoader::OnExit() { accept(); }

void QubixBootLoader::done(int result) {
  if (Downloading()) {
    // Whether ticks were running, counting a queued restart, is saved so that a No answer restarts
    // them only if they were running.
    const bool ticking = TimerActive();
    m_timer->stop();
    m_resumePending = false;
    // The timer is stopped and the pending restart is dropped while the question is up, so no
    // transaction runs behind the box.
    if (!ConfirmStopDownload(this)) {
      if (ticking) m_timer->start();
      return;
    }
    // On Yes the download is cancelled, and the dialog then closes.
    m_download->Cancel();
  }
  m_timer->stop();
  m_resumePending = false;
  QDialog::done(result);
}

}  // namespace velmora
