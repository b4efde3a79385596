#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "core/drive/StepMachine.h"
#include "core/fleet/DriveSnapshot.h"

class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace velmora {

class FleetBackup;

// "백업/복원": backup, restore and diff of the checked drives against a folder, over the core
// fleet step machines (FleetBackup, FleetRestore) that its timer ticks one transaction at a
// time. The result of each drive (or each difference) goes into the result list, which keeps
// every run of the window's life under a heading line per run; boxes only for what stops a job
// before it starts (no folder, a backup that does not check out).
class FleetDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FleetDialog(QWidget* parent);
  ~FleetDialog() override;

  void OnChooseFolder();
  void OnBackup();
  void OnRestore();
  void OnDiff();
  // One timer tick (tests call it directly).
  void Step();
  bool Running() const { return m_machine != nullptr; }
  // The lines of the last run (without its heading).
  QStringList Results() const;
  // Every line of the list, headings included.
  QStringList Log() const;

 protected:
  void reject() override;

 private:
  enum class Job { Backup, Restore, Diff };
  std::vector<int> CheckedDrives() const;
  QString Folder() const;
  void Start(Job job, std::unique_ptr<StepMachine> machine);
  void End();
  void SetButtonsEnabled(bool enabled);
  void AddLine(const QString& line);
  void EndBackup(const FleetBackup& backup);

  QListWidget* m_drives;
  QLineEdit* m_folder;
  QPushButton* m_choose;
  QPushButton* m_backup;
  QPushButton* m_restore;
  QPushButton* m_diff;
  QPushButton* m_close;
  QProgressBar* m_progress;
  QListWidget* m_results;
  QTimer* m_timer;
  int m_runStart = 0;  // row of the last run's first line
  Job m_job = Job::Backup;
  std::unique_ptr<StepMachine> m_machine;
  std::vector<DriveSnapshot> m_diffFolder;  // the folder's side of a running diff
};

}  // namespace velmora
