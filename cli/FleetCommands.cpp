/*
 * Wires the backup, restore and diff subcommands into the command line; each callback only stores
 * a closure in ctx.run, which does the work when it is called later. Before any port opens, that
 * closure parses --ids and checks or loads every folder. It then hands a per-bus job to WithPorts,
 * which gives the job a Link and the port's name. RunBackup, RunRestore and ReadSource drive the
 * core step machines under an InterruptGuard and a JobRetryScope. Their results come out as
 * tab-separated text or one JSON document, and become the process exit code.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/Output.h"
#include "cli/Buses.h"
#include "cli/CliContext.h"
#include "cli/Interrupt.h"
#include "cli/StepRunner.h"
#include "core/drive/BusScan.h"
#include "core/drive/DriveState.h"
#include "core/fleet/BackupFolder.h"
#include "core/fleet/FleetBackup.h"
#include "core/fleet/FleetDiff.h"
#include "core/fleet/FleetRestore.h"
#include "core/link/JobRetryScope.h"

namespace velmora::cli {
namespace {

using Json = nlohmann::json;

// The exact word that stands for the bus instead of a folder in diff, so a folder named just bus
// has to be written another way, such as ./bus.
constexpr const char* kBusSource = "bus";
// "1,3,7": at most every ID once.
constexpr std::size_t kIdListMaxChars = 400;

// One instance per subcommand, shared between the CLI11 options that fill it and the closures that
// read it later. Backup uses folder, ids and json; restore also uses dryRun; diff uses first,
// second and json.
struct FleetArgs {
  std::string folder;
  std::string ids;
  std::string first;
  std::string second;
  bool dryRun = false;
  bool json = false;
};

// Splits on commas and keeps the order given. Trace of "1,3,7": pieces "1", "3" and "7", then at
// becomes 6, past the size of 5, and the loop ends. Because the loop runs while at <= size, a
// trailing comma or empty text still hands an empty piece to ParseDriveId.
std::vector<int> ParseIdList(const std::string& text) {
  if (text.size() > kIdListMaxChars) throw UsageError("--ids is longer than a list of drives");
  std::vector<int> ids;
  std::array<bool, kDriveCount> seen{};
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    const int id = ParseDriveId(text.substr(at, comma - at));
    // ID 0 is refused here, so every ID that comes back is a drive.
    if (id == 0) throw UsageError("drive ID 0 is the link device, not a drive");
    // A repeated ID is a usage error rather than being ignored, so each drive is handled at most
    // once per run.
    if (seen[id]) throw UsageError("drive " + std::to_string(id) + " is named twice in --ids");
    seen[id] = true;
    ids.push_back(id);
    at = comma + 1;
  }
  return ids;
}

// The drives a scan finds, or the scan's exit code when it finds none or was stopped.
int ScanDrives(Link& link, std::vector<int>& ids) {
  DriveRecordTable table{};
  BusScan scan(link, table);
  // A probe whose reply is lost is asked again after a short wait learned from the drives
  // already answered, not after the protocol's second; the scan's own repeat rule comes after.
  JobRetryScope retries(link);
  // On a stop the scan is cancelled and ids is left as it was.
  if (!RunToEndUnlessStopped(scan, "scan")) {
    scan.Cancel();
    return kExitInterrupted;
  }
  if (scan.GetOutcome() != BusScan::Outcome::Found) {
    Err("%s\n", MachineText(scan).c_str());
    // A last result of -1 marks a CRC failure; any other result is treated as no reply.
    return scan.LastResult() == -1 ? kExitCrc : kExitNoReply;
  }
  // IDs come out ascending from 1, one for each table row with a nonzero driveType. They are
  // appended to ids, which is not cleared first.
  for (int id = 1; id < kDriveCount; ++id)
    if (table[id].driveType != 0) ids.push_back(id);
  return kExitOk;
}

std::string IdList(const std::vector<int>& ids) {
  std::string text;
  // Comma-joined without spaces, e.g. {1,3,7} gives "1,3,7"; an empty list gives an empty string.
  for (const int id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
  return text;
}

// Only the failed drives, in outcome order, e.g. outcomes 1 ok, 3 failed, 7 failed give "3,7".
std::string FailedList(const std::vector<FleetDriveOutcome>& outcomes) {
  std::string text;
  for (const FleetDriveOutcome& o : outcomes) {
    if (o.ok) continue;
    if (!text.empty()) text += ",";
    text += std::to_string(o.id);
  }
  return text;
}

void PrintOutcomes(const std::vector<FleetDriveOutcome>& outcomes) {
  for (const FleetDriveOutcome& o : outcomes) {
    std::string message = o.message;
    // Newlines and tabs become spaces so that each drive stays one "id<TAB>message" line for
    // scripts that split on them.
    for (char& c : message)
      if (c == '\n' || c == '\t') c = ' ';
    Out("%d\t%s\n", o.id, message.c_str());
  }
  OutFlush();
}

void PrintJson(const Json& doc) {
  // Indented by 2, non-ASCII kept as UTF-8, and invalid UTF-8 replaced instead of making dump
  // throw.
  const std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
  Out("%s\n", text.c_str());
  OutFlush();
}

void PrintLines(const std::vector<std::string>& lines) {
  // These lines go to stderr, so stdout keeps only the outcomes or the JSON.
  for (const std::string& line : lines) Err("%s\n", line.c_str());
}

int RunBackup(Link& link, const std::string& folder, std::vector<int> ids, bool json,
              const std::string& port) {
  InterruptGuard guard;
  // No --ids means the drives come from a scan; a failed scan has already printed its reason, so
  // only the interrupt case adds a line.
  const bool idsGiven = !ids.empty();
  if (!idsGiven) {
    const int scanned = ScanDrives(link, ids);
    if (scanned == kExitInterrupted)
      Err("backup interrupted during the scan; nothing was written\n");
    if (scanned != kExitOk) return scanned;
  }
  // Without --ids every drive of the backup being replaced is asked too: one switched off
  // since then fails this run instead of quietly falling out of the backup.
  FleetBackup::Options options;
  options.addReplacedDrives = !idsGiven;
  options.port = port;
  FleetBackup backup(link, folder, ids, options);
  bool stopped = false;
  {
    // A lost reply costs a retry, not the drive.
    JobRetryScope retries(link);
    stopped = !RunToEndUnlessStopped(backup, "backup");
  }
  // The drive that was current when the run loop returned, read before Stop() is called, for the
  // interrupt message.
  const int stoppedAt = backup.CurrentDrive();
  if (stopped) backup.Stop();
  // A failure that is not a file write is reported like a bad argument, before anything goes to
  // stdout. Write failures fall through, so their outcomes are still printed and they end with
  // kExitFileWrite.
  if (backup.GetState() == StepMachine::State::Failed && !backup.WriteFailed()) {
    Err("%s\n", backup.Message().c_str());
    return kExitUsage;
  }
  if (json) {
    Json doc = Json::parse(FormatManifest(backup.GetManifest()));
    // The target folder when the backup was written in place, otherwise the partial folder, or
    // null when there is none.
    doc["folder"] = backup.InPlace() ? Json(folder)
                    : backup.PartialFolder().empty() ? Json(nullptr)
                                                     : Json(backup.PartialFolder());
    doc["complete"] = backup.AllSaved();
    PrintJson(doc);
  } else {
    PrintOutcomes(backup.Outcomes());
  }
  // The order of the checks sets the exit code: stop first, then a write failure, then complete,
  // and otherwise no reply from some drive.
  if (stopped) {
    Err("backup interrupted at drive %d\n", stoppedAt);
    PrintLines(backup.PlaceText(folder));
    return kExitInterrupted;
  }
  if (backup.GetState() == StepMachine::State::Failed) {
    Err("%s\n", backup.Message().c_str());
    PrintLines(backup.PlaceText(folder));
    return kExitFileWrite;
  }
  if (backup.AllSaved()) {
    // A complete backup run with --ids may have dropped drives that the replaced backup held; this
    // is only a note and does not change the exit code.
    const std::vector<int> leftOut = backup.ReplacedDrivesLeftOut();
    if (!leftOut.empty())
      Err("note: the backup replaced also held drive %s, left out by --ids: the new one "
                   "does not\n",
                   IdList(leftOut).c_str());
    return kExitOk;
  }
  Err("backup failed for drive %s\n", FailedList(backup.Outcomes()).c_str());
  PrintLines(backup.ReplacedDrivesText(folder));
  PrintLines(backup.PlaceText(folder));
  return kExitNoReply;
}

// Exit code of a restore that ended in its check: 2 for a backup that does not fit the bus
// (another type or motor: trying again will not help), 3 after a CRC failure, 1 otherwise.
int CheckFailureExit(const FleetRestore& restore) {
  if (restore.IdentityMismatch()) return kExitUsage;
  return restore.LastResult() == -1 ? kExitCrc : kExitNoReply;
}

// restore --json: the folder, whether it was a dry run, whether every drive was restored (or,
// dry, matches), and each drive's result as its text line says it.
void PrintRestoreJson(const std::string& folder, bool dryRun, bool complete,
                      const std::vector<FleetDriveOutcome>& outcomes) {
  // ordered_json keeps the keys in the order written (folder, dryRun, complete, drives); Json
  // would sort them.
  nlohmann::ordered_json drives = nlohmann::ordered_json::array();
  for (const FleetDriveOutcome& o : outcomes)
    drives.push_back({{"id", o.id}, {"ok", o.ok}, {"message", o.message}});
  const nlohmann::ordered_json doc = {
      {"folder", folder}, {"dryRun", dryRun}, {"complete", complete}, {"drives", std::move(drives)}};
  Out("%s\n", doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
  OutFlush();
}

int RunRestore(Link& link, LoadedBackup& backup, bool dryRun, bool json, const std::string& folder) {
  InterruptGuard guard;
  JobRetryScope retries(link);
  // Built before backup.drives is moved into the restore, because the dry run reports from this
  // list afterwards.
  std::vector<FleetDriveOutcome> checked;
  for (const DriveSnapshot& drive : backup.drives)
    checked.push_back({drive.id, true, "fits the backup (ID, type and motor)"});
  FleetRestore restore(link, std::move(backup.drives));
  if (dryRun) {
    // Only the check of the drives on the bus: slave info, no setting sent.
    if (!RunToEndUnlessStopped(restore, "check", [&restore] { return restore.Checking(); })) {
      restore.Cancel();
      Err("restore --dry-run interrupted; nothing was sent but slave-info "
                           "requests\n");
      return kExitInterrupted;
    }
    if (restore.GetState() == StepMachine::State::Failed) {
      Err("%s\n", restore.Message().c_str());
      return CheckFailureExit(restore);
    }
    // The check passed; cancelling here ends the restore before it sends any setting.
    restore.Cancel();
    if (json)
      PrintRestoreJson(folder, true, true, checked);
    else
      // Only who is on the bus was checked, not their settings: diff says what would change.
      Out("the drives on the bus fit the backup (IDs, types and motors); nothing was sent; "
          "diff DIR bus shows what a restore would change\n");
    return kExitOk;
  }
  // Shared by the interrupted and the finished paths, so both print the outcomes known so far in
  // the same format.
  const auto printOutcomes = [&] {
    if (json)
      PrintRestoreJson(folder, false, restore.AllRestored(), restore.Outcomes());
    else
      PrintOutcomes(restore.Outcomes());
  };
  if (!RunToEndUnlessStopped(restore, "restore")) {
    restore.Cancel();
    printOutcomes();
    Err("restore interrupted\n");
    PrintLines(restore.UnfinishedText());
    return kExitInterrupted;
  }
  // A Failed state means the check refused the bus, which is why the message says nothing was
  // sent.
  if (restore.GetState() == StepMachine::State::Failed) {
    Err("%s\nnothing was sent\n", restore.Message().c_str());
    return CheckFailureExit(restore);
  }
  printOutcomes();
  // Some drive failed after the check; the failed IDs go to stderr and the exit is no reply.
  if (restore.AllRestored()) return kExitOk;
  Err("restore failed for drive %s\n", FailedList(restore.Outcomes()).c_str());
  return kExitNoReply;
}

// One side of a diff: the folder's drives, or the bus read whole over `link`. Exit code.
int ReadSource(Link& link, const std::string& source, std::vector<DriveSnapshot>& drives) {
  if (source != kBusSource) {
    LoadedBackup backup;
    std::string message;
    // An empty ID filter loads every drive of the folder. The link is not used on this path.
    if (!LoadBackup(source, {}, backup, message, Language::English, TextLanguage())) {
      Err("%s\n", message.c_str());
      return kExitUsage;
    }
    drives = std::move(backup.drives);
    return kExitOk;
  }
  std::vector<int> ids;
  // Any scan result other than success, even an interruption, becomes a usage exit for the diff.
  if (ScanDrives(link, ids) != kExitOk) return kExitUsage;
  // An empty folder name, so this FleetBackup only reads the drives for the comparison.
  FleetBackup read(link, "", ids);
  {
    JobRetryScope retries(link);
    RunToEnd(read, "read");
  }
  // One unread drive makes the whole bus side fail, with each failed drive listed on stderr.
  if (!read.AllSaved()) {
    for (const FleetDriveOutcome& o : read.Outcomes())
      if (!o.ok) Err("drive %d: %s\n", o.id, o.message.c_str());
    return kExitUsage;
  }
  drives = read.Snapshots();
  return kExitOk;
}

int PrintDiff(const FleetDiff& diff, const FleetArgs& args) {
  if (args.json) {
    Json drives = Json::array();
    for (const FleetDiff::Drive& d : diff.drives) {
      Json list = Json::array();
      for (const SnapshotDifference& x : d.differences)
        list.push_back({{"kind", DifferenceKindName(x.kind)},
                        {"number", x.number},
                        {"name", x.name},
                        {"first", x.first},
                        {"second", x.second}});
      drives.push_back({{"id", d.id}, {"differences", list}});
    }
    PrintJson({{"first", args.first},
               {"second", args.second},
               {"same", diff.Same()},
               {"drives", drives},
               {"onlyInFirst", diff.onlyInFirst},
               {"onlyInSecond", diff.onlyInSecond}});
  } else {
    // Text order: drives only in A, then drives only in B, then one line per differing setting.
    for (const int id : diff.onlyInFirst) Out("%d\tonly in %s\n", id, args.first.c_str());
    for (const int id : diff.onlyInSecond) Out("%d\tonly in %s\n", id, args.second.c_str());
    for (const FleetDiff::Drive& d : diff.drives)
      for (const SnapshotDifference& x : d.differences)
        Out("%d\t%s\n", d.id, DifferenceText(x).c_str());
    OutFlush();
  }
  // Equal sides exit 0 and any difference exits with kExitNoReply, so a script can test the result
  // alone.
  return diff.Same() ? kExitOk : kExitNoReply;
}

// The folder of each port: `folder` itself with one port (or none), one folder per bus under it
// with several.
std::map<std::string, std::string> FoldersByPort(const CliContext& ctx, const std::string& folder) {
  // With zero or one port the single entry is keyed by ctx.port. With more, BusFolders is expected
  // to return one folder per port in the same order, since the loop pairs them by index.
  if (ctx.ports.size() <= 1) return {{ctx.port, folder}};
  const std::vector<std::string> folders = BusFolders(folder, ctx.ports);
  std::map<std::string, std::string> byPort;
  for (std::size_t i = 0; i < ctx.ports.size(); ++i) byPort[ctx.ports[i]] = folders[i];
  return byPort;
}

}  // namespace

// The ctx captured by reference must outlive the closures stored in ctx.run. The args live in
// shared_ptrs so the closures keep them alive.
void AddFleetCommands(CLI::App& app, CliContext& ctx) {
  auto backupArgs = std::make_shared<FleetArgs>();
  auto* backup = app.add_subcommand(
      "backup", "Save parameters, motor parameters, I/O and motion table of drives into DIR");
  backup->add_option("DIR", backupArgs->folder, "Backup folder (made when missing)")->required();
  backup->add_option("--ids", backupArgs->ids, "Drives, e.g. 1,3,7 (default: every drive found)");
  backup->add_flag("--json", backupArgs->json, "Print the manifest as one JSON document");
  backup->callback([&ctx, backupArgs] {
    ctx.run = [&ctx, backupArgs] {
      // A bad --ids throws UsageError here, before any folder is checked or port opened.
      const std::vector<int> ids =
          backupArgs->ids.empty() ? std::vector<int>{} : ParseIdList(backupArgs->ids);
      // A folder that cannot take a backup is refused before a port opens. Several buses
      // get a folder each under DIR, named from the port.
      const auto folders = std::make_shared<std::map<std::string, std::string>>(
          FoldersByPort(ctx, backupArgs->folder));
      // Every port's folder is checked first; the first one refused ends the command before
      // WithPorts opens any port.
      for (const auto& [port, folder] : *folders) {
        BackupPlace place;
        std::string message;
        if (!CheckBackupPlace(folder, place, message)) {
          // DIR as given cannot take a backup: a usage error like any bad argument.
          Err("velmora-cli: %s\n", message.c_str());
          return kExitUsage;
        }
      }
      // The port's name is passed to RunBackup only when there are several buses; with one it gets
      // an empty string.
      const bool several = ctx.ports.size() > 1;
      return WithPorts(ctx, backupArgs->json,
                       [backupArgs, ids, folders, several](Link& link, const std::string& port) {
                         return RunBackup(link, folders->at(port), ids, backupArgs->json,
                                          several ? port : std::string());
                       });
    };
  });

  auto restoreArgs = std::make_shared<FleetArgs>();
  auto* restore = app.add_subcommand(
      "restore", "Write a backup folder back into its drives, store and verify each");
  restore->add_option("DIR", restoreArgs->folder, "Backup folder")->required();
  restore->add_option("--ids", restoreArgs->ids, "Drives, e.g. 1,3,7 (default: every drive saved)");
  restore->add_flag("--dry-run", restoreArgs->dryRun,
                    "Check the files and the drives on the bus, send no setting");
  restore->add_flag("--json", restoreArgs->json,
                    "Print one JSON document: folder, dryRun, complete, drives (id, ok, message)");
  restore->callback([&ctx, restoreArgs] {
    ctx.run = [&ctx, restoreArgs] {
      const std::vector<int> ids =
          restoreArgs->ids.empty() ? std::vector<int>{} : ParseIdList(restoreArgs->ids);
      // Every file is read and checked before a port opens (several buses: each bus's
      // folder under DIR).
      auto backups = std::make_shared<std::map<std::string, LoadedBackup>>();
      const auto folders = std::make_shared<std::map<std::string, std::string>>(
          FoldersByPort(ctx, restoreArgs->folder));
      for (const auto& [port, folder] : *folders) {
        // operator[] creates the entry that backups->at(port) later expects to find for each port.
        LoadedBackup& backup = (*backups)[port];
        std::string message;
        if (!LoadBackup(folder, ids, backup, message, Language::English, TextLanguage())) {
          Err("%s\n", message.c_str());
          return kExitUsage;
        }
        // A backup with no drive is refused, because a restore of it would send nothing and still
        // succeed.
        if (backup.drives.empty()) {
          Err("velmora-cli: the backup in %s holds no drive\n", folder.c_str());
          return kExitUsage;
        }
      }
      const bool dryRun = restoreArgs->dryRun;
      const bool json = restoreArgs->json;
      return WithPorts(ctx, json, [backups, folders, dryRun, json](Link& link, const std::string& port) {
        return RunRestore(link, backups->at(port), dryRun, json, folders->at(port));
      });
    };
  });

  auto diffArgs = std::make_shared<FleetArgs>();
  auto* diff = app.add_subcommand(
      "diff", "Settings that differ between two backups, or a backup and the bus ('bus')");
  diff->add_option("A", diffArgs->first, "Backup folder or 'bus'")->required();
  diff->add_option("B", diffArgs->second, "Backup folder or 'bus'")->required();
  diff->add_flag("--json", diffArgs->json, "Print the differences as one JSON document");
  diff->callback([&ctx, diffArgs] {
    ctx.run = [&ctx, diffArgs] {
      // Folders are read first, so a bad backup never opens a port.
      if (diffArgs->first != kBusSource && diffArgs->second != kBusSource) {
        std::vector<DriveSnapshot> first, second;
        for (auto [source, drives] : {std::pair{diffArgs->first, &first}, {diffArgs->second, &second}}) {
          const int read = ReadSource(ctx.link, source, *drives);
          if (read != kExitOk) return read;
        }
        return PrintDiff(DiffFleets(first, second), *diffArgs);
      }
      // Against the bus: each bus with its own folder (DIR itself with one port).
      struct Sides {
        std::vector<DriveSnapshot> first, second;
      };
      auto sides = std::make_shared<std::map<std::string, Sides>>();
      // Without a port list, one entry under the empty key stands for the single bus.
      for (const std::string& port : ctx.ports.empty() ? std::vector<std::string>{""} : ctx.ports) {
        Sides& s = (*sides)[port];
        for (auto [source, drives] : {std::pair{diffArgs->first, &s.first}, {diffArgs->second, &s.second}}) {
          // The bus side is left empty here and read once per port inside WithPorts.
          if (source == kBusSource) continue;
          const int read = ReadSource(ctx.link, FoldersByPort(ctx, source)[port], *drives);
          if (read != kExitOk) return read;
        }
      }
      return WithPorts(ctx, diffArgs->json, [diffArgs, sides](Link& link, const std::string& port) {
        // A copy, so filling in the bus side leaves the stored folder sides as they were.
        Sides s = sides->at(port);
        std::vector<DriveSnapshot> bus;
        const int read = ReadSource(link, kBusSource, bus);
        if (read != kExitOk) return read;
        // With "diff bus bus" both sides get the same single read, so the diff is always the same
        // and exits 0.
        if (diffArgs->first == kBusSource) s.first = bus;
        if (diffArgs->second == kBusSource) s.second = bus;
        return PrintDiff(DiffFleets(s.first, s.second), *diffArgs);
      });
    };
  });
}

}  // namespace velmora::cli
