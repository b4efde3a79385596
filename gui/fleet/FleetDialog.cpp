/*
 * Implements the backup, restore and diff window. Each button checks the ticked drives and the
 * folder, builds a step machine (FleetBackup for backup and diff, FleetRestore for restore) and
 * hands it to Start. Start writes a heading, disables the controls and starts a 1 ms timer. Step
 * ticks the machine once per timeout inside a JobRetryScope and calls End when the machine
 * finishes. End releases the machine, re-enables the controls and writes each drive's outcome or,
 * for a diff, the differences between the folder and the bus.
 */
#include "gui/fleet/FleetDialog.h"

#include <algorithm>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/drive/DriveState.h"
#include "core/fleet/BackupFolder.h"
#include "core/fleet/BackupPlace.h"
#include "core/fleet/FleetBackup.h"
#include "core/fleet/FleetDiff.h"
#include "core/fleet/FleetRestore.h"
#include "core/link/JobRetryScope.h"
#include "gui/common/Prompts.h"
#include "gui/common/WindowLanguage.h"
#include "gui/app/AppSession.h"

namespace velmora {
namespace {

// Back to back, as fast as the line answers; the event loop still runs between two requests.
constexpr int kTickPeriodMs = 1;
// Upper bound on the folder path, applied both to typed text and to a chosen folder.
constexpr int kFolderMaxChars = 1024;

// Flattens a message onto one row so it fits a single list item; tabs are replaced too, since rows
// use a tab between the drive id and its text.
QString OneLine(const std::string& text) {
  QString line = QString::fromStdString(text);
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  line.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return line;
}

}  // namespace

FleetDialog::FleetDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FleetDialog"));
  setWindowTitle(tr("백업/복원"));

  m_drives = new QListWidget(this);
  m_drives->setObjectName(QStringLiteral("driveList"));
  // Id 0 is skipped, and a zero driveType marks an empty slot, so only present drives are listed,
  // each one ticked by default.
  for (int id = 1; id < kDriveCount; ++id) {
    if (Session().DriveTable[id].driveType == 0) continue;
    const DriveRecord& r = Session().DriveTable[id];
    auto* item = new QListWidgetItem(
        QStringLiteral("%1  %2  Ver%3.%4.%5  %6")
            .arg(id, 2, 10, QLatin1Char('0'))
            .arg(r.driveType == 1 ? QString::fromUtf8(kDriveTypeLabel) : QString::number(r.driveType))
            .arg(r.mainVer)
            .arg(r.subVer1)
            .arg(r.subVer2)
            .arg(QString::fromUtf8(MotorName(r.motor))),
        m_drives);
    // The drive id is kept in UserRole, so CheckedDrives depends on neither the row order nor the
    // row text.
    item->setData(Qt::UserRole, id);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }

  m_folder = new QLineEdit(this);
  m_folder->setObjectName(QStringLiteral("folderEdit"));
  m_folder->setMaxLength(kFolderMaxChars);
  m_choose = new QPushButton(QStringLiteral("..."), this);
  m_choose->setObjectName(QStringLiteral("folderButton"));
  m_backup = new QPushButton(QStringLiteral("BACKUP"), this);
  m_backup->setObjectName(QStringLiteral("backupButton"));
  m_restore = new QPushButton(QStringLiteral("RESTORE"), this);
  m_restore->setObjectName(QStringLiteral("restoreButton"));
  m_diff = new QPushButton(QStringLiteral("DIFF"), this);
  m_diff->setObjectName(QStringLiteral("diffButton"));
  m_close = new QPushButton(QStringLiteral("CLOSE"), this);
  m_close->setObjectName(QStringLiteral("closeButton"));
  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("progress"));
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_results = new QListWidget(this);
  m_results->setObjectName(QStringLiteral("resultList"));

  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(new QLabel(tr("폴더"), this));
  folderRow->addWidget(m_folder, 1);
  folderRow->addWidget(m_choose);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {m_backup, m_restore, m_diff}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(m_close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_drives, 1);
  layout->addLayout(folderRow);
  layout->addLayout(buttons);
  layout->addWidget(m_progress);
  layout->addWidget(m_results, 1);
  resize(520, 440);

  m_timer = new QTimer(this);
  m_timer->setInterval(kTickPeriodMs);
  connect(m_timer, &QTimer::timeout, this, &FleetDialog::Step);
  connect(m_choose, &QPushButton::clicked, this, &FleetDialog::OnChooseFolder);
  connect(m_backup, &QPushButton::clicked, this, &FleetDialog::OnBackup);
  connect(m_restore, &QPushButton::clicked, this, &FleetDialog::OnRestore);
  connect(m_diff, &QPushButton::clicked, this, &FleetDialog::OnDiff);
  connect(m_close, &QPushButton::clicked, this, &FleetDialog::reject);
}

FleetDialog::~FleetDialog() = default;

// Returns the ids of the ticked rows in list order; when none is ticked the list is empty, and
// every job refuses to start.
std::vector<int> FleetDialog::CheckedDrives() const {
  std::vector<int> ids;
  for (int row = 0; row < m_drives->count(); ++row) {
    const QListWidgetItem* item = m_drives->item(row);
    if (item->checkState() == Qt::Checked) ids.push_back(item->data(Qt::UserRole).toInt());
  }
  return ids;
}

QString FleetDialog::Folder() const { return m_folder->text().trimmed(); }

// m_runStart is the row just after the last heading, so only that run's lines are returned; before
// any run it is 0 and every row is returned.
QStringList FleetDialog::Results() const {
  QStringList lines;
  for (int row = m_runStart; row < m_results->count(); ++row) lines << m_results->item(row)->text();
  return lines;
}

QStringList FleetDialog::Log() const {
  QStringList lines;
  for (int row = 0; row < m_results->count(); ++row) lines << m_results->item(row)->text();
  return lines;
}

void FleetDialog::AddLine(const QString& line) {
  m_results->addItem(line);
  m_results->scrollToBottom();
}

void FleetDialog::OnChooseFolder() {
  const QString folder = GetExistingDirectory(this, tr("폴더"), Folder());
  // An empty result means the dialog was cancelled, and the field keeps its text.
  if (!folder.isEmpty()) m_folder->setText(folder.left(kFolderMaxChars));
}

void FleetDialog::SetButtonsEnabled(bool enabled) {
  // CLOSE is left enabled so a running job can always be stopped.
  for (QPushButton* b : {m_choose, m_backup, m_restore, m_diff}) b->setEnabled(enabled);
  m_drives->setEnabled(enabled);
  m_folder->setEnabled(enabled);
}

void FleetDialog::Start(Job job, std::unique_ptr<StepMachine> machine) {
  m_job = job;
  m_machine = std::move(machine);
  m_machine->SetLanguage(UiLanguage());
  // Earlier runs stay in the list; a bold heading with the job, time and folder starts each.
  const char* name = job == Job::Backup ? "BACKUP" : job == Job::Restore ? "RESTORE" : "DIFF";
  auto* heading = new QListWidgetItem(
      QStringLiteral("--- %1  %2  %3 ---")
          .arg(QLatin1String(name),
               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
               Folder()),
      m_results);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  // With only ItemIsEnabled set, the heading cannot be selected or checked.
  heading->setFlags(Qt::ItemIsEnabled);
  // The count is taken after the heading is added, so Results starts below the heading.
  m_runStart = m_results->count();
  m_results->scrollToBottom();
  m_progress->setValue(0);
  SetButtonsEnabled(false);
  // The controls stay disabled until End, so no second job can start while m_machine is set.
  m_timer->start();
}

void FleetDialog::OnBackup() {
  const std::vector<int> ids = CheckedDrives();
  if (ids.empty() || Folder().isEmpty()) {
    ShowNotice(this, tr("드라이버와 폴더를 선택하십시오."));
    return;
  }
  // A folder that cannot take a backup (a file, the current folder, one holding other files)
  // is refused before anything is read.
  BackupPlace place;
  std::string message;
  if (!CheckBackupPlace(Folder().toStdString(), place, message, UiLanguage())) {
    ShowNotice(this, QString::fromStdString(message));
    return;
  }
  // Drives of the backup being replaced that are not on the list (switched off since) are
  // asked too, so they cannot quietly fall out of it; an unticked drive is the user's choice.
  FleetBackup::Options options;
  options.addReplacedDrives = true;
  options.language = UiLanguage();
  for (int row = 0; row < m_drives->count(); ++row) {
    const QListWidgetItem* item = m_drives->item(row);
    if (item->checkState() != Qt::Checked) options.leaveOut.push_back(item->data(Qt::UserRole).toInt());
  }
  Start(Job::Backup,
        std::make_unique<FleetBackup>(Session().DriveLink(), Folder().toStdString(), ids, options));
}

void FleetDialog::OnRestore() {
  const std::vector<int> ids = CheckedDrives();
  if (ids.empty() || Folder().isEmpty()) {
    ShowNotice(this, tr("드라이버와 폴더를 선택하십시오."));
    return;
  }
  // Every file is checked before anything is sent.
  LoadedBackup backup;
  std::string message;
  // The load is limited to the checked ids, and a failure shows its message and sends nothing.
  if (!LoadBackup(Folder().toStdString(), ids, backup, message, UiLanguage(), UiLanguage())) {
    ShowNotice(this, QString::fromStdString(message));
    return;
  }
  // A No answer leaves the loaded backup unused, and nothing starts.
  if (!AskYesNo(this, tr("선택한 드라이버를 백업으로 복원하시겠습니까 ?"))) return;
  FleetRestore::Options options;
  options.language = UiLanguage();
  // The drives' snapshots are moved into the machine, so backup is not used afterwards.
  Start(Job::Restore, std::make_unique<FleetRestore>(Session().DriveLink(),
                                                     std::move(backup.drives), options));
}

void FleetDialog::OnDiff() {
  const std::vector<int> ids = CheckedDrives();
  if (ids.empty() || Folder().isEmpty()) {
    ShowNotice(this, tr("드라이버와 폴더를 선택하십시오."));
    return;
  }
  LoadedBackup backup;
  std::string message;
  // Unlike restore, the load is given an empty id list, and the checked drives are picked out
  // below.
  if (!LoadBackup(Folder().toStdString(), {}, backup, message, UiLanguage(), UiLanguage())) {
    ShowNotice(this, QString::fromStdString(message));
    return;
  }
  // Only the checked drives take part on both sides.
  m_diffFolder.clear();
  for (DriveSnapshot& s : backup.drives)
    if (std::find(ids.begin(), ids.end(), s.id) != ids.end()) m_diffFolder.push_back(std::move(s));
  FleetBackup::Options options;
  options.language = UiLanguage();
  // This FleetBackup gets an empty folder string, and End compares its Snapshots with
  // m_diffFolder.
  Start(Job::Diff,
        std::make_unique<FleetBackup>(Session().DriveLink(), std::string(), ids, options));
}

void FleetDialog::Step() {
  // A tick that arrives after End or reject has released the machine only stops the timer.
  if (!m_machine) return m_timer->stop();
  {
    // Backup, restore and diff are jobs: a lost reply is asked again before a drive fails.
    JobRetryScope retries(Session().DriveLink());
    m_machine->Tick();
  }
  m_progress->setValue(m_machine->Progress());
  if (m_machine->Finished()) End();
}

// Writes each drive's outcome, then the overall message if the backup failed, then the
// replaced-drive lines and any drives left out, and last the place text.
void FleetDialog::EndBackup(const FleetBackup& backup) {
  const std::string folder = Folder().toStdString();
  for (const FleetDriveOutcome& o : backup.Outcomes())
    AddLine(QStringLiteral("%1\t%2").arg(o.id).arg(OneLine(o.message)));
  if (backup.GetState() == StepMachine::State::Failed) AddLine(OneLine(backup.Message()));
  for (const std::string& line : backup.ReplacedDrivesText(folder))
    AddLine(QString::fromStdString(line));
  const std::vector<int> leftOut = backup.ReplacedDrivesLeftOut();
  // Drives from the replaced backup that were not ticked are listed only when every drive was
  // saved.
  if (backup.AllSaved() && !leftOut.empty()) {
    QStringList ids;
    for (const int id : leftOut) ids << QString::number(id);
    AddLine(tr("바꾼 백업에 있던 드라이버 %1은(는) 선택되지 않았습니다")
                .arg(ids.join(QLatin1Char(','))));
  }
  for (const std::string& line : backup.PlaceText(folder)) AddLine(QString::fromStdString(line));
}

void FleetDialog::End() {
  m_timer->stop();
  // Ownership moves to a local, so Running() is false before any line is written, and the machine
  // is freed on return.
  std::unique_ptr<StepMachine> machine = std::move(m_machine);
  SetButtonsEnabled(true);
  // A cancelled job writes no result lines and leaves the bar where it stopped.
  if (machine->GetState() == StepMachine::State::Cancelled) return;
  // The run is over, whether it failed or not: the bar says so.
  m_progress->setValue(100);
  const auto add = [this](const QString& line) { AddLine(line); };
  // Backup is handled first so its per-drive outcomes appear even when it failed; the other jobs
  // show only the failure message in that case.
  if (m_job == Job::Backup) return EndBackup(static_cast<FleetBackup&>(*machine));
  if (machine->GetState() == StepMachine::State::Failed) {
    add(OneLine(machine->Message()));
    return;
  }
  switch (m_job) {
    case Job::Backup:
      break;
    case Job::Restore:
      for (const FleetDriveOutcome& o : static_cast<FleetRestore&>(*machine).Outcomes())
        add(QStringLiteral("%1\t%2").arg(o.id).arg(OneLine(o.message)));
      break;
    case Job::Diff: {
      const auto& read = static_cast<FleetBackup&>(*machine);
      for (const FleetDriveOutcome& o : read.Outcomes())
        if (!o.ok) add(QStringLiteral("%1\t%2").arg(o.id).arg(OneLine(o.message)));
      const FleetDiff diff = DiffFleets(m_diffFolder, read.Snapshots());
      // For example, with drives 2 and 5 in the folder and drives 2 and 7 on the bus, 5 is listed
      // as only in the folder and 7 as only on the bus.
      for (const int id : diff.onlyInFirst) add(tr("%1\t폴더에만 있음").arg(id));
      for (const int id : diff.onlyInSecond) add(tr("%1\t버스에만 있음").arg(id));
      for (const FleetDiff::Drive& d : diff.drives)
        for (const SnapshotDifference& x : d.differences)
          add(QStringLiteral("%1\t%2")
                  .arg(d.id)
                  .arg(QString::fromStdString(DifferenceText(x, UiLanguage()))));
      if (diff.Same()) add(tr("차이 없음"));
      break;
    }
  }
}

void FleetDialog::reject() {
  // A restore cut short leaves the drive with some settings written and none stored, so
  // closing asks first; the job waits while the question is up.
  if (m_machine && m_job == Job::Restore) {
    m_timer->stop();
    if (!AskYesNo(this, tr("복원을 중단하시겠습니까 ?"))) {
      m_timer->start();
      return;
    }
  }
  // Closing stops a running job between two requests; what it did so far stays.
  if (m_machine) {
    // A backup stopped keeps what it saved beside the folder and never touches the folder.
    if (m_job == Job::Backup) static_cast<FleetBackup&>(*m_machine).Stop();
    m_machine->Cancel();
    // End then stops the timer, re-enables the controls and frees the machine before the window
    // closes.
    End();
  }
  QDialog::reject();
}

}  // namespace velmora
