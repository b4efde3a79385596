#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/i18n/Language.h"

namespace velmora {

// Every text the fleet jobs build for a user (backup, restore, diff, the folder and manifest
// checks), Korean beside English. English is the default of every fleet function and machine,
// so the CLI, which keeps its fleet output English, passes nothing; the backup window passes
// the UI's language. Arguments go in as "{1}", "{2}" ... (FormatText), so each language keeps
// its own word order. Texts from other tables that a fleet message quotes (drive errors, the
// file formats' messages) are in the language of file and drive texts, which the caller gives
// apart (the machine's SetLanguage, LoadBackup's fileLanguage).
enum class FleetText {
  // Prefixes naming where a problem is.
  DriveAt,      // "drive {1}: {2}"
  DriveFileAt,  // "drive {1}, {2}: {3}"
  // The manifest and the files of a backup folder.
  LinkRefused,
  NoSuchFolder,
  NoSuchFolderLeftBeside,
  LargerThanOneMiB,
  NestedTooDeep,
  NotJsonObject,
  NotOurManifest,
  FieldNotWholeNumber,
  FieldOutside,
  FieldNotText,
  FieldTooLong,
  DriveEntryNotObject,
  FilesNotObject,
  FileEntryMissing,
  FileNameWrong,
  FileHashNotHex,
  ListsMissing,
  MoreThan99Drives,
  DriveTwice,
  MissingEntryNotObject,
  InputRowBad,
  OutputRowBad,
  ParameterCountWrong,
  ParameterOutside,
  TableCountWrong,
  MissingFromBackup,
  NotInBackup,
  FileTooLarge,
  HashDiffers,
  // Where a backup goes.
  NoFolderGiven,
  CannotUseFolder,
  RootFolder,
  LinkToNothing,
  NotAFolder,
  CurrentFolder,
  HoldsForeignEntry,
  CannotReadFolder,
  CannotMakeFolder,
  NameTaken,
  CannotMoveAside,
  CannotRename,
  EarlierBackupNowAt,
  // A backup's outcomes and where it left things.
  Saved,
  NotYetBackedUp,
  BackupInterrupted,
  BackupStoppedAtWrite,
  BackupListsMissing,
  BackupUnchanged,
  FolderUnchanged,
  NoDriveSaved,
  SavedDrivesKeptAt,
  HeldButNotSaved,
  // A restore's check, outcomes and where it stopped.
  Restored,
  DiffersAfterRestore,
  TypeMismatch,
  MotorMismatch,
  CheckChangedNothing,
  Parameters,
  DifferingParameters,
  DifferingParametersAmong,
  MotorParameters,
  DifferingMotorParameters,
  DifferingMotorParametersAmong,
  TableItems,
  PartWritten,       // "{1} written"
  PartNotWritten,    // "{1} not written"
  PartRangeWritten,  // "{1} {2} to {3} written"
  IoWritten,
  IoNotWritten,
  IoMatched,
  IoPartlyWritten,
  TableWritten,
  TableNotWritten,
  TableMatched,
  StoredNotReadBack,
  NothingStored,
  NothingSent,
  // The kind of a difference, as a diff line starts.
  KindParameter,
  KindMotor,
  KindIo,
  KindTable,
  Count
};

// The text in `language`.
const char* FleetString(FleetText text, Language language);
// The text in `language` with its "{1}" ... filled in.
std::string FleetString(FleetText text, Language language,
                        std::initializer_list<std::string_view> args);

// The whole table, in the order of FleetText, for the checks of its entries.
std::span<const TextPair> FleetTextTable();

}  // namespace velmora
