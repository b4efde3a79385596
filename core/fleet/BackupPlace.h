#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/i18n/Language.h"

namespace velmora {

// Where a backup goes and how it takes the place of the one before. A backup is written into a
// new folder beside DIR, "DIR.partial-TIME", and only when it is complete is it renamed to DIR:
// DIR (when it exists) is first renamed to "DIR.replaced-TIME", the new folder renamed to DIR,
// then the replaced one removed. Until the second rename DIR is whole and restorable; a crash
// between the two renames leaves no DIR but both folders beside it, complete, under names that
// say what they are (LoadBackup names them when DIR is missing). Renames within one folder are
// what makes this atomic on both systems, so the new folder is made beside DIR's target when
// DIR is a symbolic link, never beside the link.

inline constexpr const char* kPartialSuffix = ".partial-";
inline constexpr const char* kReplacedSuffix = ".replaced-";

struct BackupPlace {
  std::filesystem::path folder;  // DIR: absolute, no trailing separator, a symbolic link followed
  bool exists = false;
  // A manifest is there: only a complete backup takes its place.
  bool holdsBackup = false;
  // The drives its manifest lists as saved (empty when it does not parse).
  std::vector<int> heldDrives;
};

// Checks DIR before anything is read. Refused, with a message: a path that names a file or a
// symbolic link to nothing, a root folder, the current folder (it cannot be renamed under a
// running shell), and a folder holding anything but a backup's own files (they would be lost
// when the new backup takes its place). Messages here and below are in `language`.
bool CheckBackupPlace(const std::string& dir, BackupPlace& place, std::string& message,
                      Language language = Language::English);

// "20261215T133000Z": UTC, for the names of the folders beside DIR.
std::string CompactTimeText(std::chrono::system_clock::time_point time);

// Makes the empty folder "DIR.partial-TIME" beside DIR ("-2", "-3" ... appended when taken).
bool MakePartialFolder(const BackupPlace& place, std::chrono::system_clock::time_point time,
                       std::filesystem::path& partial, std::string& message,
                       Language language = Language::English);

// Puts the backup in `partial` in DIR's place (see above). On failure DIR is as it was (the
// first rename is undone when the second fails), `partial` still holds the new backup and the
// message says why; a replaced folder that cannot be removed afterwards is not a failure.
bool PutBackupInPlace(const BackupPlace& place, const std::filesystem::path& partial,
                      std::chrono::system_clock::time_point time, std::string& message,
                      Language language = Language::English);

// What an interrupted swap left beside a missing DIR: the names of "DIR.partial-*" and
// "DIR.replaced-*" folders, sorted.
std::vector<std::string> FoldersLeftBeside(const std::filesystem::path& folder);

}  // namespace velmora
