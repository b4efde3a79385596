/*
 * Decides where a backup may go and swaps a finished backup into that place. CheckBackupPlace
 * resolves the target and refuses roots, the current folder, non-folders, dangling links and
 * folders holding anything besides backup files; it also records which drives an existing backup
 * holds. MakePartialFolder then creates an empty sibling named with the partial suffix and a
 * compact time, and the backup is written there. PutBackupInPlace moves any existing target aside
 * under the replaced suffix, renames the partial folder in, and deletes the set-aside one, or
 * renames it back if the swap fails. FoldersLeftBeside lists the partial and replaced siblings an
 * interrupted run can leave.
 */
#include "core/fleet/BackupPlace.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "core/files/BoundedRead.h"
#include "core/fleet/BackupFolder.h"
#include "core/fleet/FleetTexts.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Atomic writers name their temporary file NAME.tmpXXXXXX; a killed run may leave one.
bool IsWriterTemp(std::string_view name, std::string_view& base) {
  // rfind finds the last ".tmp", and exactly six characters must follow it.
  // "manifest.json.tmpXXXXXX" gives base "manifest.json", while a name ending in ".tmp" alone does
  // not count as a leftover.
  const std::size_t at = name.rfind(".tmp");
  if (at == std::string_view::npos || name.size() - at != 10) return false;
  base = name.substr(0, at);
  return true;
}

// manifest.json or drive-NN.ext as a backup writes them, or their writers' leftovers.
bool IsBackupEntryName(std::string_view name) {
  std::string_view base = name;
  if (!IsWriterTemp(name, base)) base = name;
  if (base == kManifestName) return true;
  // Needs at least nine bytes so the two digit positions exist; the exact comparison below decides
  // the rest.
  if (base.size() < 9 || base.substr(0, 6) != "drive-") return false;
  const char a = base[6];
  const char b = base[7];
  // Two decimal digits from 01 to 99. "drive-00" is refused.
  if (a < '0' || a > '9' || b < '0' || b > '9' || (a == '0' && b == '0')) return false;
  const int id = (a - '0') * 10 + (b - '0');
  // The name must equal one of the four generated names for that ID, so "drive-07.txt" or
  // "drive-7.cpd" is refused.
  for (int k = 0; k < kBackupFileKinds; ++k)
    if (base == BackupFileName(id, static_cast<BackupFileKind>(k))) return true;
  return false;
}

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// A name beside `folder` ending in `suffix` + time that no entry has yet.
fs::path FreeSibling(const fs::path& folder, const char* suffix, const std::string& time) {
  const std::string base = folder.filename().string() + suffix + time;
  fs::path candidate = folder.parent_path() / base;
  std::error_code error;
  // Tries the plain name first, then "-2" up to "-999". symlink_status counts a dangling link as
  // taken.
  for (int n = 2; fs::symlink_status(candidate, error).type() != fs::file_type::not_found &&
                  n < 1000;
       ++n)
    candidate = folder.parent_path() / (base + "-" + std::to_string(n));
  return candidate;
}

}  // namespace

bool CheckBackupPlace(const std::string& dir, BackupPlace& place, std::string& message,
                      Language language) {
  // Reset so that exists, holdsBackup and heldDrives stay at their defaults unless set below.
  place = BackupPlace{};
  if (dir.empty()) {
    message = FleetString(FleetText::NoFolderGiven, language);
    return false;
  }
  std::error_code error;
  const fs::path given(dir);
  // weakly_canonical resolves links and ".." in the part of the path that exists, so the name
  // checks and the current-folder comparison use the real location.
  fs::path folder = fs::absolute(given, error);
  if (!error) folder = fs::weakly_canonical(folder, error);
  if (error) {
    message = FleetString(FleetText::CannotUseFolder, language, {Quoted(given), error.message()});
    return false;
  }
  // "saved/" and "saved" are one folder; the name is what the folders beside it are named after.
  if (!folder.has_filename()) folder = folder.parent_path();
  // A root has no name to build sibling names from.
  if (!folder.has_filename() || folder.filename() == "." || folder.filename() == "..") {
    message = FleetString(FleetText::RootFolder, language, {Quoted(given)});
    return false;
  }
  place.folder = folder;

  const fs::file_status status = fs::symlink_status(given, error);
  // The status of the path as given sees the link itself. A link whose target is missing is
  // refused.
  if (status.type() == fs::file_type::symlink && !fs::exists(folder, error)) {
    message = FleetString(FleetText::LinkToNothing, language, {Quoted(given)});
    return false;
  }
  const fs::file_type type = fs::status(folder, error).type();
  // A folder that does not exist yet is accepted with exists left false; the final rename creates
  // it.
  if (type == fs::file_type::not_found) return true;
  if (type != fs::file_type::directory) {
    message = FleetString(FleetText::NotAFolder, language, {Quoted(given)});
    return false;
  }
  place.exists = true;
  // The current folder is refused, since PutBackupInPlace would rename it aside and replace it.
  if (fs::equivalent(folder, fs::current_path(error), error)) {
    message = FleetString(FleetText::CurrentFolder, language, {Quoted(given)});
    return false;
  }
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const fs::file_type entry = it->symlink_status(error).type();
    // Any entry not named like a backup file or a writer leftover refuses the folder, and so does
    // any subfolder (checked by link status).
    if (!IsBackupEntryName(name) || entry == fs::file_type::directory) {
      message = FleetString(FleetText::HoldsForeignEntry, language,
                            {Quoted(folder), Quoted(it->path().filename())});
      return false;
    }
  }
  // A listing error ends the loop and is reported here, so a partly read folder is not taken as
  // acceptable.
  if (error) {
    message = FleetString(FleetText::CannotReadFolder, language, {Quoted(folder), error.message()});
    return false;
  }
  const fs::path manifestPath = folder / kManifestName;
  if (fs::symlink_status(manifestPath, error).type() == fs::file_type::not_found) return true;
  // holdsBackup is set whenever a manifest entry exists. heldDrives is filled only if that
  // manifest also reads and parses, so an unreadable one leaves the list empty.
  place.holdsBackup = true;
  std::string text;
  Manifest manifest;
  std::string ignored;
  if (ReadFileBounded(manifestPath.string(), kManifestMaxBytes, text, &ignored) ==
          BoundedReadStatus::Ok &&
      ParseManifest(text, manifest, ignored)) {
    for (const ManifestDrive& d : manifest.drives) place.heldDrives.push_back(d.id);
    // Sorted by ID, whatever order the manifest listed the drives in.
    std::sort(place.heldDrives.begin(), place.heldDrives.end());
  }
  return true;
}

std::string CompactTimeText(std::chrono::system_clock::time_point time) {
  std::string compact;
  // Removes '-' and ':' from UtcTimeText, turning YYYY-MM-DDTHH:MM:SSZ into YYYYMMDDTHHMMSSZ for
  // use in folder names.
  for (const char c : UtcTimeText(time))
    if (c != '-' && c != ':') compact += c;
  return compact;
}

bool MakePartialFolder(const BackupPlace& place, std::chrono::system_clock::time_point time,
                       fs::path& partial, std::string& message, Language language) {
  std::error_code error;
  const fs::path parent = place.folder.parent_path();
  // The parent is created first, so create_directory below can only fail on the partial folder's
  // own name.
  fs::create_directories(parent, error);
  if (error) {
    message = FleetString(FleetText::CannotMakeFolder, language, {Quoted(parent), error.message()});
    return false;
  }
  // create_directory says false when the name was taken meanwhile: the next free one then.
  for (int attempt = 0; attempt < 5; ++attempt) {
    partial = FreeSibling(place.folder, kPartialSuffix, CompactTimeText(time));
    // create_directory returns false with no error when the name already exists, for instance
    // after another run in the same second. The loop then looks for the next free name.
    if (fs::create_directory(partial, error)) return true;
    // A real error stops the retries at once.
    if (error) break;
  }
  // After five collisions error is clear, so the NameTaken text is given as the reason.
  message = FleetString(FleetText::CannotMakeFolder, language,
                        {Quoted(partial), error ? error.message()
                                                : std::string(FleetString(FleetText::NameTaken,
                                                                          language))});
  return false;
}

bool PutBackupInPlace(const BackupPlace& place, const fs::path& partial,
                      std::chrono::system_clock::time_point time, std::string& message,
                      Language language) {
  std::error_code error;
  fs::path aside;
  // Anything at the target, including a link, is moved aside rather than deleted, so the old
  // backup survives until the new one is in place.
  if (fs::symlink_status(place.folder, error).type() != fs::file_type::not_found) {
    aside = FreeSibling(place.folder, kReplacedSuffix, CompactTimeText(time));
    fs::rename(place.folder, aside, error);
    if (error) {
      message =
          FleetString(FleetText::CannotMoveAside, language, {Quoted(place.folder), error.message()});
      return false;
    }
  }
  fs::rename(partial, place.folder, error);
  if (error) {
    message = FleetString(FleetText::CannotRename, language,
                          {Quoted(partial), Quoted(place.folder), error.message()});
    // The failed swap is undone by renaming the old folder back. If that rename also fails, the
    // message says where the old backup now is.
    if (!aside.empty()) {
      std::error_code undo;
      fs::rename(aside, place.folder, undo);
      if (undo)
        message += FleetString(FleetText::EarlierBackupNowAt, language,
                               {Quoted(aside), undo.message()});
    }
    return false;
  }
  // The old folder is removed only after the new one is in place. A failure to remove it is
  // ignored and the call still succeeds.
  if (!aside.empty()) fs::remove_all(aside, error);
  return true;
}

std::vector<std::string> FoldersLeftBeside(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  const std::string name = folder.filename().string();
  // An empty name, as for a root, has no siblings to look for.
  if (name.empty()) return names;
  const fs::path parent = folder.has_parent_path() ? folder.parent_path() : fs::path(".");
  // A folder with very many entries is not searched to its end.
  int seen = 0;
  // Stops after 100000 entries or at the first listing error, returning what was found so far.
  for (fs::directory_iterator it(parent, error), end; !error && it != end && seen < 100000;
       it.increment(error), ++seen) {
    const std::string entry = it->path().filename().string();
    for (const char* suffix : {kPartialSuffix, kReplacedSuffix}) {
      const std::string prefix = name + suffix;
      // A match must be longer than the prefix and, by its link status, a directory; links are not
      // followed.
      if (entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0 &&
          it->symlink_status(error).type() == fs::file_type::directory)
        names.push_back(entry);
    }
  }
  // Sorted so the result does not depend on directory listing order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace velmora
