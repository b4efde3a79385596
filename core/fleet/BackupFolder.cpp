/*
 * Writes and reads a fleet backup folder. FormatDriveFiles turns a drive snapshot into four file
 * texts and a manifest entry. WriteDriveFiles stores those texts atomically and fills in each
 * file's SHA-256, and FormatManifest and WriteManifest record the saved and missing drives in
 * manifest.json. LoadBackup runs the other way: it reads the manifest through ParseManifest and
 * picks the requested drives. For each drive it reads every file under a size bound, compares the
 * file's hash with the manifest and parses it into a DriveSnapshot. kExtensions, kKeys,
 * DriveFiles::texts, ManifestDrive::files and the read bounds all share the BackupFileKind order.
 */
#include "core/fleet/BackupFolder.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/files/AtomicFileWriter.h"
#include "core/files/BoundedRead.h"
#include "core/files/Sha256.h"
#include "core/files/TextFile.h"
#include "core/fleet/BackupPlace.h"
#include "core/fleet/FleetTexts.h"
#include "core/io/IoFile.h"
#include "core/params/DriveSettings.h"
#include "core/params/MotorFile.h"
#include "core/params/ParameterFile.h"
#include "core/table/MotionTableFile.h"
#include "core/version/Version.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Indexed by BackupFileKind in the order Parameters, Io, Table, Motor. Reordering the enum or
// these arrays changes both the file names and the manifest keys.
constexpr const char* kExtensions[kBackupFileKinds] = {".cpd", ".cid", ".cmt", ".motor.txt"};
// Manifest key of each file, in the same kind order as kExtensions.
constexpr const char* kKeys[kBackupFileKinds] = {"parameters", "io", "table", "motor"};
// Longest text field a manifest may carry (names, versions, reasons).
constexpr std::size_t kManifestTextMax = 256;
// Nesting our manifest uses is 4 levels; the parser never sees more than this.
constexpr int kManifestMaxDepth = 8;

std::string PathIn(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

// The files of a backup are its own: a symbolic link could make a restore send, or a hash
// vouch for, a file from anywhere.
bool IsSymbolicLink(const std::string& path) {
  // If the status cannot be read, the type comes back other than symlink, so the path is treated
  // as not being a link.
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::symlink;
}
// Why a folder has no manifest to read, naming what an interrupted backup left beside it.
std::string NoFolderText(const std::string& folder, const std::string& error, Language language) {
  std::error_code ignored;
  // Made absolute and normalized so that the name used to look for leftovers is the folder's real
  // last component, not "." or an empty element.
  fs::path path = fs::absolute(fs::path(folder), ignored).lexically_normal();
  // A trailing separator leaves an empty last element ("saved/" normalizes that way). Stepping to
  // the parent path recovers "saved".
  if (!path.has_filename()) path = path.parent_path();
  // When the folder exists, the manifest read failed for some other reason, so that read error is
  // reported instead of a missing-folder text.
  if (fs::exists(path, ignored)) return std::string(kManifestName) + ": " + error;
  // Leftovers are sibling folders whose names start with this folder's name followed by the
  // partial or replaced suffix.
  const std::vector<std::string> left = FoldersLeftBeside(path);
  if (left.empty()) return FleetString(FleetText::NoSuchFolder, language, {path.string()});
  std::string names;
  for (const std::string& name : left) names += (names.empty() ? "" : " ") + name;
  // Both suffixes are passed without their first character (pointer plus one).
  return FleetString(FleetText::NoSuchFolderLeftBeside, language,
                     {path.string(), names, kReplacedSuffix + 1, kPartialSuffix + 1});
}

// Bracket depth outside strings, so that a hostile document never reaches the parser deep.
bool DepthWithin(std::string_view text, int limit) {
  // Only opening brackets are tested against the limit, and closing ones lower the depth. Brackets
  // inside strings are ignored, so for {"a":"[[{"} the depth reaches only 1.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      // Fails as soon as the limit is passed, without scanning the rest. With limit 8, a ninth
      // nested opening bracket returns false.
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

bool GetInt(const Json& object, const char* key, int lower, int upper, int& value,
            std::string& why, Language language) {
  const auto it = object.find(key);
  // A missing key and a non-integer value (a string, or a float such as 3.0) get the same message.
  if (it == object.end() || !it->is_number_integer()) {
    why = FleetString(FleetText::FieldNotWholeNumber, language, {key});
    return false;
  }
  // Read as 64-bit before the range test, so a value beyond int range is compared whole. For
  // example, 4294967297 is rejected rather than truncated to 1.
  const auto v = it->get<std::int64_t>();
  if (v < lower || v > upper) {
    why = FleetString(FleetText::FieldOutside, language,
                      {key, std::to_string(lower), std::to_string(upper)});
    return false;
  }
  // Narrowed only after the range check, so the cast cannot change the value.
  value = static_cast<int>(v);
  return true;
}

bool GetText(const Json& object, const char* key, std::string& value, std::string& why,
             Language language) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    why = FleetString(FleetText::FieldNotText, language, {key});
    return false;
  }
  // The length limit counts bytes of the UTF-8 text, not characters.
  value = it->get<std::string>();
  if (value.size() > kManifestTextMax) {
    why = FleetString(FleetText::FieldTooLong, language, {key, std::to_string(kManifestTextMax)});
    return false;
  }
  return true;
}

bool IsHexDigest(const std::string& text) {
  // Exactly 64 lowercase hexadecimal digits. Uppercase digits are rejected here rather than
  // compared later.
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool ParseDrive(const Json& object, ManifestDrive& drive, std::string& why, Language language) {
  if (!object.is_object()) {
    why = FleetString(FleetText::DriveEntryNotObject, language);
    return false;
  }
  // The ID is checked first, and a failure here returns without the drive wrapper because there is
  // no valid number to name. Every later failure is wrapped at the end.
  if (!GetInt(object, "id", 1, kDriveCount - 1, drive.id, why, language)) return false;
  // The && chain stops at the first bad field, so why holds that field's message.
  bool ok = GetInt(object, "driveType", 0, 255, drive.driveType, why, language) &&
            GetText(object, "firmware", drive.firmware, why, language) &&
            GetInt(object, "motorCode", 0, 255, drive.motorCode, why, language) &&
            GetText(object, "motorName", drive.motorName, why, language);
  const auto files = object.find("files");
  // Tested only while ok, so why keeps the earlier field's message if a field already failed.
  if (ok && (files == object.end() || !files->is_object())) {
    why = FleetString(FleetText::FilesNotObject, language);
    ok = false;
  }
  for (int k = 0; ok && k < kBackupFileKinds; ++k) {
    // files is dereferenced only while ok, which by the check above means it exists and is an
    // object.
    const auto file = files->find(kKeys[k]);
    if (file == files->end() || !file->is_object()) {
      why = FleetString(FleetText::FileEntryMissing, language, {kKeys[k]});
      ok = false;
      break;
    }
    BackupFileEntry& entry = drive.files[k];
    ok = GetText(*file, "name", entry.name, why, language) &&
         GetText(*file, "sha256", entry.sha256, why, language);
    if (!ok) break;
    // The name only confirms what the ID gives: a path from the manifest is never opened.
    if (entry.name != BackupFileName(drive.id, static_cast<BackupFileKind>(k))) {
      why = FleetString(FleetText::FileNameWrong, language,
                        {entry.name, BackupFileName(drive.id, static_cast<BackupFileKind>(k))});
      ok = false;
    } else if (!IsHexDigest(entry.sha256)) {
      why = FleetString(FleetText::FileHashNotHex, language, {entry.name});
      ok = false;
    }
  }
  // Wraps whatever failed with the drive's ID. A bad motorName on drive 12 becomes the DriveAt
  // text carrying "12" and the field's message.
  if (!ok) why = FleetString(FleetText::DriveAt, language, {std::to_string(drive.id), why});
  return ok;
}

bool ParseIoData(std::string_view text, DriveSnapshot& s, std::string& message,
                 Language language, Language fileLanguage) {
  // The I/O file parser's own error text is passed through unchanged, in fileLanguage.
  const IoFileReadResult io = ParseIoFile(text, fileLanguage);
  if (io.status != IoFileStatus::Ok) {
    message = io.message;
    return false;
  }
  const IoFileData& d = io.data;
  for (int k = 0; k < kInputRows; ++k) {
    // Checked as ints before narrowing to uint8, so a function of 256 or -1 is reported with its
    // row number instead of wrapping. Levels must be 0 or 1.
    if (d.inputFunction[k] < 0 || d.inputFunction[k] > 255 || d.inputLevel[k] < 0 ||
        d.inputLevel[k] > 1) {
      message = FleetString(FleetText::InputRowBad, language, {std::to_string(k)});
      return false;
    }
    s.inputFunction[k] = static_cast<std::uint8_t>(d.inputFunction[k]);
    s.inputLevel[k] = static_cast<std::uint8_t>(d.inputLevel[k]);
  }
  for (int k = 0; k < kOutputRows; ++k) {
    if (d.outputFunction[k] < 0 || d.outputFunction[k] > 255 || d.outputLevel[k] < 0 ||
        d.outputLevel[k] > 1) {
      message = FleetString(FleetText::OutputRowBad, language, {std::to_string(k)});
      return false;
    }
    s.outputFunction[k] = static_cast<std::uint8_t>(d.outputFunction[k]);
    s.outputLevel[k] = static_cast<std::uint8_t>(d.outputLevel[k]);
  }
  return true;
}

bool ParseParameterData(std::string_view text, DriveSnapshot& s, std::string& message,
                        Language language, Language fileLanguage) {
  const ParameterFileReadResult file = ParseParameterFile(text, fileLanguage);
  if (file.status != ParameterFileStatus::Ok) {
    message = file.message;
    return false;
  }
  // A file with fewer or more values than kParameterCount is refused as a whole, so no drive is
  // restored from part of a file.
  if (file.data.count != kParameterCount) {
    message = FleetString(FleetText::ParameterCountWrong, language,
                          {std::to_string(file.data.count), std::to_string(kParameterCount)});
    return false;
  }
  // Only the first value outside its limits is reported, with its number, its value and both
  // limits.
  if (const auto fault = FirstValueOutsideLimits(file.data)) {
    message = FleetString(FleetText::ParameterOutside, language,
                          {std::to_string(fault->number), std::to_string(fault->value),
                           std::to_string(fault->lower), std::to_string(fault->upper)});
    return false;
  }
  for (int n = 0; n < kParameterCount; ++n) s.parameters[n] = file.data.values[n];
  return true;
}

bool ParseTableData(std::string_view text, DriveSnapshot& s, std::string& message,
                    Language language, Language fileLanguage) {
  // Cleared first, so any row the parser leaves untouched is in the cleared state.
  s.ClearTable();
  const MotionTableFileReadResult table = ParseMotionTableFile(text, s.table, fileLanguage);
  if (table.status != MotionTableFileStatus::Ok) {
    message = table.message;
    return false;
  }
  // The whole table must be present. A count other than kPosTableSize is refused even though the
  // file parsed.
  if (table.count != static_cast<std::int32_t>(kPosTableSize)) {
    message = FleetString(FleetText::TableCountWrong, language,
                          {std::to_string(table.count), std::to_string(kPosTableSize)});
    return false;
  }
  return true;
}

bool ParseMotorData(std::string_view text, DriveSnapshot& s, std::string& message) {
  const MotorFileReadResult motor = ParseMotorFile(text);
  if (!motor.ok) {
    message = motor.message;
    return false;
  }
  // No further range check here; the motor file parser alone decides validity.
  s.motor = motor.values;
  return true;
}

}  // namespace

const char* BackupFileKey(BackupFileKind kind) { return kKeys[static_cast<int>(kind)]; }

std::string BackupFileName(int driveId, BackupFileKind kind) {
  char name[32];
  // %02d pads the ID to two digits, so drive 7 with Parameters gives "drive-07.cpd". 32 bytes hold
  // "drive-", any int and the longest extension.
  std::snprintf(name, sizeof name, "drive-%02d%s", driveId, kExtensions[static_cast<int>(kind)]);
  return name;
}

std::string ToolVersionText() { return "velmora " + VersionText(); }

std::string UtcTimeText(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Truncated to whole seconds and then to whole days, so seconds minus days is the time of day.
  const auto seconds = floor<std::chrono::seconds>(time);
  // floor rounds toward the past, so a time before the epoch still lands on its own day with a
  // non-negative time of day.
  const auto days = floor<std::chrono::days>(seconds);
  const year_month_day date{days};
  const hh_mm_ss clock{seconds - days};
  char text[32];
  // Zero-padded fields, for example hour 9 and minute 5 print as "09" and "05", ending in Z for
  // UTC.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

DriveFiles FormatDriveFiles(const DriveSnapshot& s) {
  DriveFiles files;
  ManifestDrive& entry = files.entry;
  entry.id = s.id;
  entry.driveType = s.info.driveType;
  // The three version numbers joined by dots, so 2, 0 and 5 give "2.0.5". LoadBackup splits this
  // back with sscanf.
  entry.firmware = std::to_string(s.info.mainVer) + "." + std::to_string(s.info.subVer1) + "." +
                   std::to_string(s.info.subVer2);
  entry.motorCode = s.info.motor;
  entry.motorName = MotorName(s.info.motor);
  // Only names are set here. The sha256 fields stay empty until WriteDriveFiles hashes the written
  // text.
  for (int k = 0; k < kBackupFileKinds; ++k)
    entry.files[k].name = BackupFileName(s.id, static_cast<BackupFileKind>(k));
  // Text slots follow the kind order (0 parameters, 1 I/O, 2 table, 3 motor), matching the names
  // set above.
  files.texts[0] = FormatParameterFile([&s](int n) { return s.parameters[n]; });
  files.texts[1] = FormatIoFile(IoSettingsOf(s));
  files.texts[2] = FormatMotionTableFile(s.table.data(), static_cast<int>(kPosTableSize));
  files.texts[3] = FormatMotorFile(s.motor);
  return files;
}

bool WriteDriveFiles(const std::string& folder, DriveFiles& files, std::string& message,
                     Language language) {
  for (int k = 0; k < kBackupFileKinds; ++k) {
    BackupFileEntry& file = files.entry.files[k];
    const std::string path = PathIn(folder, file.name);
    std::string reason;
    // Returns at the first failure. Files already written stay on disk and keep their hashes,
    // while later entries keep empty hashes.
    if (!WriteFileAtomically(path, files.texts[k], &reason)) {
      message = FileSaveFailedText(path, reason, language);
      return false;
    }
    // Hashes the exact text handed to the writer, and only after that write succeeded.
    file.sha256 = Sha256Hex(files.texts[k]);
  }
  return true;
}

std::string FormatManifest(const Manifest& m) {
  // Every drive gets all four file objects under the kKeys names, which is what ParseDrive
  // requires when reading back.
  Json drives = Json::array();
  for (const ManifestDrive& d : m.drives) {
    Json files = Json::object();
    for (int k = 0; k < kBackupFileKinds; ++k)
      files[kKeys[k]] = {{"name", d.files[k].name}, {"sha256", d.files[k].sha256}};
    drives.push_back({{"id", d.id},
                      {"driveType", d.driveType},
                      {"firmware", d.firmware},
                      {"motorCode", d.motorCode},
                      {"motorName", d.motorName},
                      {"files", files}});
  }
  Json missing = Json::array();
  for (const ManifestMissing& x : m.missing) missing.push_back({{"id", x.id}, {"reason", x.reason}});
  // nlohmann::json's default object keeps keys sorted by name, so the written key order is
  // alphabetical, not this insertion order.
  Json doc = {{"format", kBackupFormatName}, {"formatVersion", kBackupFormatVersion},
              {"tool", m.tool},              {"time", m.time}};
  // port is written only when non-empty, and ParseManifest treats it as optional.
  if (!m.port.empty()) doc["port"] = m.port;
  doc["drives"] = std::move(drives);
  doc["missing"] = std::move(missing);
  // Reasons are the tool's own texts; a byte that is not UTF-8 is replaced, never thrown on.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool WriteManifest(const std::string& folder, const Manifest& manifest, std::string& message,
                   Language language) {
  const std::string path = PathIn(folder, kManifestName);
  std::string reason;
  if (WriteFileAtomically(path, FormatManifest(manifest), &reason)) return true;
  message = FileSaveFailedText(path, reason, language);
  return false;
}

bool ParseManifest(std::string_view text, Manifest& manifest, std::string& message,
                   Language language) {
  const std::string prefix = std::string(kManifestName) + ": ";
  // Size is checked first, so an oversized text is never scanned or parsed.
  if (text.size() > kManifestMaxBytes) {
    message = prefix + FleetString(FleetText::LargerThanOneMiB, language);
    return false;
  }
  if (!DepthWithin(text, kManifestMaxDepth)) {
    message = prefix + FleetString(FleetText::NestedTooDeep, language);
    return false;
  }
  // With exceptions off (third argument false), invalid JSON yields a discarded value instead of
  // throwing.
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    message = prefix + FleetString(FleetText::NotJsonObject, language);
    return false;
  }
  std::string why;
  std::string format;
  int version = 0;
  // A wrong or missing format replaces the field-level why with one message: such a file is not
  // taken as a backup manifest at all.
  if (!GetText(doc, "format", format, why, language) || format != kBackupFormatName) {
    message = prefix + FleetString(FleetText::NotOurManifest, language);
    return false;
  }
  // formatVersion must equal kBackupFormatVersion exactly, so both older and newer versions are
  // refused.
  bool ok = GetInt(doc, "formatVersion", kBackupFormatVersion, kBackupFormatVersion, version, why,
                   language) &&
            GetText(doc, "tool", manifest.tool, why, language) &&
            GetText(doc, "time", manifest.time, why, language) &&
            (!doc.contains("port") || GetText(doc, "port", manifest.port, why, language));
  const auto drives = doc.find("drives");
  const auto missing = doc.find("missing");
  // Both lists must be present as arrays, even when empty.
  if (ok && (drives == doc.end() || !drives->is_array() || missing == doc.end() ||
             !missing->is_array())) {
    why = FleetString(FleetText::ListsMissing, language);
    ok = false;
  }
  // Indexed by drive ID and shared by both lists, so an ID appearing twice in either list, or once
  // in each, is refused.
  std::array<bool, kDriveCount> seen{};
  // The total is capped before any entry is parsed, which also bounds both loops below.
  if (ok && drives->size() + missing->size() > static_cast<std::size_t>(kDriveCount - 1)) {
    why = FleetString(FleetText::MoreThan99Drives, language);
    ok = false;
  }
  // manifest is appended to, not cleared. After a failure it holds the entries accepted before the
  // bad one.
  for (std::size_t i = 0; ok && i < drives->size(); ++i) {
    ManifestDrive drive;
    ok = ParseDrive((*drives)[i], drive, why, language);
    if (ok && seen[drive.id]) {
      why = FleetString(FleetText::DriveTwice, language, {std::to_string(drive.id)});
      ok = false;
    }
    if (ok) {
      seen[drive.id] = true;
      manifest.drives.push_back(std::move(drive));
    }
  }
  for (std::size_t i = 0; ok && i < missing->size(); ++i) {
    const Json& entry = (*missing)[i];
    ManifestMissing gone;
    ok = entry.is_object() && GetInt(entry, "id", 1, kDriveCount - 1, gone.id, why, language) &&
         GetText(entry, "reason", gone.reason, why, language);
    // A non-object entry skips both getters and leaves why empty, so the generic message is used.
    // A getter failure keeps its own message.
    if (!ok && why.empty()) why = FleetString(FleetText::MissingEntryNotObject, language);
    if (ok && seen[gone.id]) {
      why = FleetString(FleetText::DriveTwice, language, {std::to_string(gone.id)});
      ok = false;
    }
    if (ok) {
      seen[gone.id] = true;
      manifest.missing.push_back(std::move(gone));
    }
  }
  if (!ok) message = prefix + why;
  return ok;
}

bool LoadBackup(const std::string& folder, const std::vector<int>& ids, LoadedBackup& backup,
                std::string& message, Language language, Language fileLanguage) {
  std::string text;
  std::string error;
  // The manifest's own link status is checked before reading, so a link is refused rather than
  // followed.
  if (IsSymbolicLink(PathIn(folder, kManifestName))) {
    message = std::string(kManifestName) + ": " + FleetString(FleetText::LinkRefused, language);
    return false;
  }
  const BoundedReadStatus status =
      ReadFileBounded(PathIn(folder, kManifestName), kManifestMaxBytes, text, &error);
  if (status == BoundedReadStatus::TooLarge) {
    message = std::string(kManifestName) + ": " + FleetString(FleetText::LargerThanOneMiB, language);
    return false;
  }
  // Any other read failure goes to NoFolderText. It reports the read error when the folder exists,
  // and otherwise names the leftovers beside it.
  if (status != BoundedReadStatus::Ok) {
    message = NoFolderText(folder, error, language);
    return false;
  }
  // Reset only after the manifest was read. After a later failure, backup holds whatever was
  // filled in up to that point.
  backup = LoadedBackup{};
  if (!ParseManifest(text, backup.manifest, message, language)) return false;

  std::vector<const ManifestDrive*> chosen;
  // With no IDs, every saved drive is taken in manifest order; otherwise the order of ids is used.
  if (ids.empty()) {
    for (const ManifestDrive& d : backup.manifest.drives) chosen.push_back(&d);
  } else {
    for (const int id : ids) {
      const ManifestDrive* found = nullptr;
      // These pointers into manifest.drives stay valid because that vector is not changed after
      // parsing.
      for (const ManifestDrive& d : backup.manifest.drives)
        if (d.id == id) found = &d;
      if (found == nullptr) {
        bool gone = false;
        // An ID listed as missing in the backup gets a different message from one the manifest
        // never mentions.
        for (const ManifestMissing& m : backup.manifest.missing) gone = gone || m.id == id;
        message = FleetString(
            FleetText::DriveAt, language,
            {std::to_string(id),
             FleetString(gone ? FleetText::MissingFromBackup : FleetText::NotInBackup, language)});
        return false;
      }
      chosen.push_back(found);
    }
  }

  // Per-kind size limits, in BackupFileKind order like kExtensions.
  const std::size_t bounds[kBackupFileKinds] = {kParameterFileMaxBytes, kIoFileMaxBytes,
                                                kMotionTableFileMaxBytes, kMotorFileMaxBytes};
  for (const ManifestDrive* d : chosen) {
    DriveSnapshot s;
    s.id = d->id;
    s.info.driveType = d->driveType;
    s.info.motor = d->motorCode;
    // Splits the firmware text back into its three numbers. Any field sscanf cannot match keeps
    // the value the fresh snapshot had.
    std::sscanf(d->firmware.c_str(), "%d.%d.%d", &s.info.mainVer, &s.info.subVer1,
                &s.info.subVer2);
    for (int k = 0; k < kBackupFileKinds; ++k) {
      const auto kind = static_cast<BackupFileKind>(k);
      // Rebuilt from the ID rather than taken from the manifest; ParseDrive already required the
      // two to agree.
      const std::string name = BackupFileName(d->id, kind);
      const auto at = [&](std::string_view why) {
        return FleetString(FleetText::DriveFileAt, language, {std::to_string(d->id), name, why});
      };
      std::string bytes;
      // Each drive file is refused if it is a link, like the manifest.
      if (IsSymbolicLink(PathIn(folder, name))) {
        message = at(FleetString(FleetText::LinkRefused, language));
        return false;
      }
      const BoundedReadStatus read = ReadFileBounded(PathIn(folder, name), bounds[k], bytes, &error);
      if (read != BoundedReadStatus::Ok) {
        message = at(read == BoundedReadStatus::TooLarge
                         ? std::string(FleetString(FleetText::FileTooLarge, language))
                         : error);
        return false;
      }
      // The hash is compared before parsing, so only bytes the manifest vouches for reach the
      // parsers, and any changed byte stops the load here.
      if (Sha256Hex(bytes) != d->files[k].sha256) {
        message = at(FleetString(FleetText::HashDiffers, language));
        return false;
      }
      std::string why;
      bool ok = false;
      // Each case fills a different part of the same snapshot, and a failure in any of them
      // abandons it.
      switch (kind) {
        case BackupFileKind::Parameters:
          ok = ParseParameterData(bytes, s, why, language, fileLanguage);
          break;
        case BackupFileKind::Io:
          ok = ParseIoData(bytes, s, why, language, fileLanguage);
          break;
        case BackupFileKind::Table:
          ok = ParseTableData(bytes, s, why, language, fileLanguage);
          break;
        case BackupFileKind::Motor:
          ok = ParseMotorData(bytes, s, why);
          break;
      }
      if (!ok) {
        message = at(why);
        return false;
      }
    }
    // Pushed only after all four files parsed, so backup.drives never holds a half-read drive.
    backup.drives.push_back(std::move(s));
  }
  return true;
}

}  // namespace velmora
