#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/fleet/DriveSnapshot.h"
#include "core/i18n/Language.h"

namespace velmora {

// A backup folder: per drive "drive-NN.cpd" (parameters), "drive-NN.cid" (I/O assignment),
// "drive-NN.cmt" (the whole motion table) and "drive-NN.motor.txt" (motor parameters), NN the
// drive ID in two digits (drive-01 ... drive-99, so a listing sorts by ID), and manifest.json,
// which lists the drives saved with their files' hashes and the drives missing. A backup is
// written beside its folder and takes its place when it ends (BackupPlace, FleetBackup).

inline constexpr const char* kManifestName = "manifest.json";
inline constexpr const char* kBackupFormatName = "velmora-fleet-backup";
inline constexpr int kBackupFormatVersion = 1;
// A manifest of 99 drives is a few tens of KiB; anything far larger is not one of ours.
inline constexpr std::size_t kManifestMaxBytes = 1 << 20;

enum class BackupFileKind { Parameters, Io, Table, Motor };
inline constexpr int kBackupFileKinds = 4;
// "parameters", "io", "table", "motor": the manifest's key of each file.
const char* BackupFileKey(BackupFileKind kind);
// "drive-07.cpd" ...
std::string BackupFileName(int driveId, BackupFileKind kind);

struct BackupFileEntry {
  std::string name;
  std::string sha256;
};
struct ManifestDrive {
  int id = 0;
  int driveType = 0;
  std::string firmware;  // "2.0.5"
  int motorCode = 0;
  std::string motorName;
  std::array<BackupFileEntry, kBackupFileKinds> files;
};
struct ManifestMissing {
  int id = 0;
  std::string reason;
};
struct Manifest {
  std::string tool;  // "velmora 0.80", with "(git ...)" when built from a checkout
  std::string time;  // UTC, "2026-12-15T13:30:00Z"
  // The port the drives were read on, when the backup is one of several buses taken at once
  // ("port" in the file, left out when empty).
  std::string port;
  std::vector<ManifestDrive> drives;
  std::vector<ManifestMissing> missing;
};

// "velmora " and VersionText().
std::string ToolVersionText();
// ISO 8601 UTC, seconds.
std::string UtcTimeText(std::chrono::system_clock::time_point time);

// The four files of one drive as text, formatted by the dialogs' own formatters straight from
// the snapshot (no store is touched), with the manifest entry whose hashes WriteDriveFiles
// fills in.
struct DriveFiles {
  ManifestDrive entry;
  std::array<std::string, kBackupFileKinds> texts;
};
DriveFiles FormatDriveFiles(const DriveSnapshot& snapshot);
// Writes them through the atomic writer and hashes what was written. Touches no store, so it
// may run beside the next drive's read. False with a message when a file could not be written.
bool WriteDriveFiles(const std::string& folder, DriveFiles& files, std::string& message,
                     Language language = Language::Korean);

std::string FormatManifest(const Manifest& manifest);
bool WriteManifest(const std::string& folder, const Manifest& manifest, std::string& message,
                   Language language = Language::Korean);
// Parses a manifest: every field present and of its type, IDs 1 ... 99 and each once, file
// names exactly the expected drive-NN names, hashes 64 hexadecimal digits. False with a message
// starting "manifest.json: " otherwise, in `language`.
bool ParseManifest(std::string_view text, Manifest& manifest, std::string& message,
                   Language language = Language::English);

// A backup read back for a restore or a diff.
struct LoadedBackup {
  Manifest manifest;
  std::vector<DriveSnapshot> drives;  // in the order asked for
};
// Reads the manifest and the files of `ids` (every drive of the manifest when empty): each
// file bounded, its hash checked against the manifest, parsed whole; a file (or the manifest)
// that is a symbolic link is refused, not followed. False with a message naming the drive and
// the file at the first problem; when the folder is missing, the message names what an
// interrupted backup left beside it. The message is in `language`; a file format's own
// message quoted inside it is in `fileLanguage` (the language of the file and drive texts: the
// CLI's text language, the window's language).
bool LoadBackup(const std::string& folder, const std::vector<int>& ids, LoadedBackup& backup,
                std::string& message, Language language = Language::English,
                Language fileLanguage = Language::Korean);

}  // namespace velmora
