#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "cli/Output.h"
#include "cli/Progress.h"
#include "cli/Buses.h"
#include "cli/CliContext.h"
#include "cli/Interrupt.h"
#include "cli/StepRunner.h"
#include "core/drive/BusScan.h"
#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/fleet/BackupFolder.h"
#include "core/fleet/FleetBackup.h"
#include "core/fleet/FleetRestore.h"
#include "core/firmware/DriveDownload.h"
#include "core/firmware/FirmwareImage.h"
#include "core/firmware/LinkDownload.h"
#include "core/link/JobRetryScope.h"
#include "core/platform/Terminal.h"

namespace velmora::cli {
namespace {

constexpr int kEraseAttempts = FirmwareDownload::kEraseAttempts;
// A drive restarts into its new firmware well within this; it is asked every 100 ms meanwhile.
constexpr auto kRestartWait = std::chrono::seconds(30);
constexpr auto kRestartPoll = std::chrono::milliseconds(100);

bool IsAddressLine(const std::string& text) { return text.rfind("ADDRESS : ", 0) == 0; }

// Status lines on stderr as they are set; on a terminal the ADDRESS lines become one progress
// line (the drive, a bar, the per cent, the rate and the time left), drawn again only when the
// whole per cent changes.
class StatusPrinter {
 public:
  StatusPrinter() : m_terminal(StderrIsTerminal()), m_line(ProgressLine::Unit::Bytes, true) {}

  // `drive` 0 is the link device; `done` the bytes delivered to it so far.
  void Line(const std::string& text, int percent, std::int32_t drive, std::uint32_t done) {
    if (text.empty()) return;
    if (m_terminal && IsAddressLine(text)) {
      m_line.Update(drive == 0 ? "link device" : "drive " + std::to_string(drive), percent, done);
      return;
    }
    ClearBar();
    Err("%s\n", text.c_str());
  }
  void ClearBar() { m_line.Clear(); }

 private:
  bool m_terminal;
  ProgressLine m_line;
};

void PrintFinalText(const std::string& text) {
  Out("%s", text.c_str());
  if (text.empty() || text.back() != '\n') Out("\n");
  OutFlush();
}

// "다운로드 실패 !" on stdout as the final text, the line saying why on stderr.
void PrintFailedText(const std::string& text) {
  const std::size_t end = text.find('\n');
  PrintFinalText(text.substr(0, end));
  if (end != std::string::npos) Err("%s\n", text.substr(end + 1).c_str());
}

// Ticks the download back to back; Ctrl-C cancels it between two transactions. `drive` tells
// which drive a block goes to (it moves on in an all-drives run).
void RunDownload(FirmwareDownload& download, StatusPrinter& printer,
                 const std::function<std::int32_t()>& drive) {
  download.SetStatusSink([&download, &printer, &drive](int, const std::string& text) {
    const bool address = IsAddressLine(text);
    printer.Line(text, address ? download.Progress() : 0, address ? drive() : 0,
                 download.CurrentAddress());
  });
  InterruptGuard guard;
  while (!download.Finished()) {
    if (InterruptGuard::Interrupted()) {
      download.Cancel();
      break;
    }
    download.Tick();
  }
  printer.ClearBar();
}

int InterruptedExit(std::int32_t drive, std::uint32_t address) {
  if (drive == 0)
    Err("interrupted: link device, address 0x%lx\n",
                 static_cast<unsigned long>(address));
  else
    Err("interrupted: drive %d, address 0x%lx\n", static_cast<int>(drive),
                 static_cast<unsigned long>(address));
  return kExitInterrupted;
}

// Outcome to exit code, with the final text on stdout or the failure on stderr.
int DownloadExit(const FirmwareDownload& download, std::int32_t drive) {
  using Outcome = FirmwareDownload::Outcome;
  switch (download.GetOutcome()) {
    case Outcome::Succeeded:
      PrintFinalText(download.Message());
      return kExitOk;
    case Outcome::ChecksumFailed:
      PrintFailedText(download.Message());
      return kExitNoReply;
    case Outcome::FailReport:
      PrintFinalText(download.Message());
      return kExitNoReply;
    case Outcome::NoBootLoader:
    case Outcome::EraseFailed:
    case Outcome::NoReply:
      Err("%s\n", download.Message().c_str());
      return kExitNoReply;
    case Outcome::Cancelled:
      return InterruptedExit(drive, download.CurrentAddress());
    case Outcome::Running:
      break;
  }
  return kExitNoReply;
}

std::shared_ptr<const FirmwareImage> LoadImageOrThrow(const std::string& path) {
  FirmwareImageLoad load = LoadFirmwareImage(path);
  if (!load.ok) {
    // The window's "FILE OPEN ERROR !" only for a file that did not open.
    const bool opened = std::string(load.windowText) != kFileOpenErrorText;
    throw UsageError(opened ? load.message : std::string(kFileOpenErrorText) + " " + load.message);
  }
  return std::make_shared<const FirmwareImage>(std::move(load.image));
}

// Fills `table` from a bus scan. 0 when drives were found, else the exit code (the port is
// closed then).
int ScanForPresentDrives(Link& link, DriveRecordTable& table) {
  BusScan scan(link, table);
  RunToEnd(scan, "scan");
  if (scan.GetOutcome() == BusScan::Outcome::Found) return kExitOk;
  Err("%s\n", MachineText(scan).c_str());
  return scan.LastResult() == -1 ? kExitCrc : kExitNoReply;
}

int RunDriveDownload(Link& link, std::uint8_t id, bool all,
                     std::shared_ptr<const FirmwareImage> image,
                     bool* erased = nullptr) {
  DriveRecordTable table{};
  if (all) {
    const int scanned = ScanForPresentDrives(link, table);
    if (scanned != kExitOk) return scanned;
  }
  DriveDownload download(link, id, std::move(image), all, PresentDrivesOfTable(table),
                         kEraseAttempts);
  StatusPrinter printer;
  RunDownload(download, printer, [&download] { return download.CurrentDrive(); });
  if (erased) *erased = download.Erased();
  return DownloadExit(download, download.CurrentDrive());
}

int RunLinkDownload(Link& link, std::shared_ptr<const FirmwareImage> image) {
  LinkDownload download(link, std::move(image), kEraseAttempts);
  StatusPrinter printer;
  RunDownload(download, printer, [] { return std::int32_t{0}; });
  if (download.GetOutcome() == FirmwareDownload::Outcome::NoBootLoader) {
    Err("Boot Mode Check: the link device did not answer\n");
    return kExitNoReply;
  }
  return DownloadExit(download, 0);
}

// Waits for the drive to answer its slave-info request again after a download (it restarts
// into the new firmware). True once it reports a drive type; false after kRestartWait or a stop
// request.
bool WaitForDrive(Link& link, std::uint8_t id) {
  const auto deadline = std::chrono::steady_clock::now() + kRestartWait;
  for (;;) {
    LogGetSlaveInfo(link, id);
    const auto reply = Darvix_GetSlaveInfo(link, id);
    if (reply.result == 1 && reply.value.drvInfo != 0) return true;
    if (std::chrono::steady_clock::now() >= deadline || InterruptGuard::Interrupted()) return false;
    InterruptGuard::Sleep(kRestartPoll);
  }
}

// Ticks a backup or restore to its end unless a stop request comes first (then it is
// cancelled between two transactions). True when it ran to its end.
bool RunUnlessInterrupted(StepMachine& machine, const char* label) {
  if (!RunToEndUnlessStopped(machine, label)) machine.Cancel();
  return !InterruptGuard::Interrupted();
}

// The one line after a failure that may have left the drive at its default settings.
int SettingsLost(const CliContext& ctx, std::uint8_t id, const std::string& folder) {
  std::string command = "velmora-cli";
  if (!ctx.port.empty()) command += " --port " + ctx.port;
  Err("drive %d may be at its default settings: they are saved in %s; once the firmware "
               "is in, run: %s restore %s --ids %d\n",
               static_cast<int>(id), folder.c_str(), command.c_str(), folder.c_str(),
               static_cast<int>(id));
  return kExitSettingsLost;
}

// Backup, download, wait, then write back what the new firmware changed and verify it. A stop
// request is honoured at every stage, saying what state the drive and the folder are in.
int RunKeepSettingsDownload(const CliContext& ctx, Link& link, std::uint8_t id,
                            std::shared_ptr<const FirmwareImage> image, const std::string& folder) {
  InterruptGuard guard;
  Err("backup: %s\n", folder.c_str());
  FleetBackup backup(link, folder, {id});
  bool backedUp = false;
  {
    // The backup and the write-back are jobs: a lost reply is asked again. The download is not.
    JobRetryScope retries(link);
    backedUp = RunUnlessInterrupted(backup, "backup");
  }
  if (!backedUp) {
    Err("interrupted during the backup of drive %d: nothing was downloaded, the drive is "
                 "unchanged; %s holds no complete new backup\n",
                 static_cast<int>(id), folder.c_str());
    return kExitInterrupted;
  }
  if (!backup.AllSaved()) {
    Err("%s\nthe drive was not backed up; nothing was downloaded\n",
                 backup.Outcomes().empty() ? backup.Message().c_str()
                                           : backup.Outcomes().front().message.c_str());
    return backup.LastResult() == -1 ? kExitCrc : kExitNoReply;
  }
  bool erased = false;
  const int downloaded = RunDriveDownload(link, id, false, std::move(image), &erased);
  if (downloaded != kExitOk) {
    // Interrupted or failed: once the erase was accepted the settings may be gone with the old
    // firmware. An interrupt keeps its own exit code; the line says what to do.
    if (erased) {
      const int lost = SettingsLost(ctx, id, folder);
      return downloaded == kExitInterrupted ? downloaded : lost;
    }
    if (downloaded == kExitInterrupted)
      Err("nothing was downloaded; the backup is in %s\n", folder.c_str());
    return downloaded;
  }
  if (!WaitForDrive(link, id)) {
    if (InterruptGuard::Interrupted()) {
      Err("interrupted while waiting for drive %d to restart\n",
                   static_cast<int>(id));
      SettingsLost(ctx, id, folder);
      return kExitInterrupted;
    }
    Err("drive %d did not answer within 30 s after the download\n",
                 static_cast<int>(id));
    return SettingsLost(ctx, id, folder);
  }
  // The backup as written is what is restored: reading it back checks the files too.
  LoadedBackup saved;
  std::string message;
  if (!LoadBackup(folder, {id}, saved, message, Language::English, TextLanguage())) {
    Err("%s\n", message.c_str());
    return SettingsLost(ctx, id, folder);
  }
  FleetRestore::Options options;
  options.onlyDifferences = true;
  FleetRestore restore(link, std::move(saved.drives), options);
  bool restored = false;
  {
    JobRetryScope retries(link);
    restored = RunUnlessInterrupted(restore, "restore");
  }
  if (!restored) {
    Err("interrupted while writing back the settings of drive %d: they are "
                 "partly written back\n", static_cast<int>(id));
    SettingsLost(ctx, id, folder);
    return kExitInterrupted;
  }
  if (restore.GetState() == StepMachine::State::Failed) {
    Err("%s\n", restore.Message().c_str());
    return SettingsLost(ctx, id, folder);
  }
  for (const auto& differences : restore.Restored())
    for (const SnapshotDifference& d : differences)
      Out("restored\t%s\n", DifferenceText(d).c_str());
  const FleetDriveOutcome& outcome = restore.Outcomes().front();
  Out("%d\t%s\n", outcome.id, outcome.message.c_str());
  OutFlush();
  if (!outcome.ok) return SettingsLost(ctx, id, folder);
  return kExitOk;
}

// "velmora-keep-07-20261215T133000Z" in the working folder.
std::string KeepSettingsFolder(std::uint8_t id) {
  std::string time = UtcTimeText(std::chrono::system_clock::now());
  std::string compact;
  for (const char c : time)
    if (c != '-' && c != ':') compact += c;
  char name[64];
  std::snprintf(name, sizeof name, "velmora-keep-%02d-%s", static_cast<int>(id), compact.c_str());
  return name;
}

struct DriveArgs {
  std::string id;
  std::string file;
  bool all = false;
  bool keepSettings = false;
  std::string backupDir;
};

}  // namespace

void AddFirmwareCommands(CLI::App& app, CliContext& ctx) {
  auto* firmware =
      app.add_subcommand("firmware", "Download a firmware image (.bin) into a boot loader");
  firmware->require_subcommand(1);
  firmware->footer(
      "An erase is tried 3 times. A download fails, naming the address reached, as soon as the\n"
      "line is gone (checked before every request) or 3 requests in a row get no good reply\n"
      "(about 6 s while writing). A drive block whose reply was lost or damaged is checked with\n"
      "prefix checksums instead of being resent blindly; success needs the image's checksum and\n"
      "erased flash past its end. Exit: 0 verified; 1 no boot loader, erase or checksum failure,\n"
      "no reply; 2 bad image; 4 port; 6 --keep-settings failed after the erase (the drive may be\n"
      "at defaults: restore DIR --ids ID once the firmware is in); 128+n on a signal.");

  auto driveArgs = std::make_shared<DriveArgs>();
  auto* drive = firmware->add_subcommand(
      "drive", "Download FILE into drive ID, or with --all into ID and every present drive above");
  drive->add_option("ID", driveArgs->id, "Drive ID (1 to 99)")->required();
  drive->add_option("FILE", driveArgs->file, "Firmware image (.bin)")->required();
  drive->add_flag("--all", driveArgs->all,
                  "Scan the bus, then download into ID and every present drive above it");
  drive->add_flag("--keep-settings", driveArgs->keepSettings,
                  "Back the drive up first, then write back the settings the download changed");
  drive->add_option("--backup-dir", driveArgs->backupDir,
                    "Folder of that backup (default velmora-keep-ID-TIME here)");
  drive->callback([&ctx, driveArgs] {
    ctx.run = [&ctx, driveArgs] {
      const auto id = static_cast<std::uint8_t>(ParseInteger(driveArgs->id, "drive ID", 1, 99));
      auto image = LoadImageOrThrow(driveArgs->file);
      const bool all = driveArgs->all;
      if (driveArgs->keepSettings) {
        if (all) throw UsageError("--keep-settings takes one drive, not --all");
        const std::string folder =
            driveArgs->backupDir.empty() ? KeepSettingsFolder(id) : driveArgs->backupDir;
        return WithPort(ctx, [&ctx, id, image, folder](Link& link) {
          return RunKeepSettingsDownload(ctx, link, id, image, folder);
        });
      }
      if (!driveArgs->backupDir.empty()) throw UsageError("--backup-dir goes with --keep-settings");
      // --all may run on several buses at once; one drive takes one port.
      if (all)
        return WithPorts(ctx, false, [id, image](Link& link, const std::string&) {
          return RunDriveDownload(link, id, true, image);
        });
      return WithPort(ctx, [id, image](Link& link) {
        return RunDriveDownload(link, id, false, image);
      });
    };
  });

  auto linkFile = std::make_shared<std::string>();
  auto* linkCommand =
      firmware->add_subcommand("link", "Download FILE into the link device (ID 0)");
  linkCommand->add_option("FILE", *linkFile, "Firmware image (.bin)")->required();
  linkCommand->callback([&ctx, linkFile] {
    ctx.run = [&ctx, linkFile] {
      auto image = LoadImageOrThrow(*linkFile);
      return WithPort(ctx, [image](Link& link) { return RunLinkDownload(link, image); });
    };
  });
}

}  // namespace velmora::cli
