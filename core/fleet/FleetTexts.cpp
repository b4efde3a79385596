/*
 * Holds every fleet text as a Korean and English pair and looks texts up by their FleetText value.
 * Compile-time checks make sure there is exactly one entry per FleetText, in enum order. A lookup
 * is then a single array index into kTable, which is built at compile time from the entries. The
 * formatting overload fills in the "{1}" ... placeholders through FormatText. FleetTextTable hands
 * out the whole table so the entries can be checked elsewhere.
 */
#include "core/fleet/FleetTexts.h"

#include <array>
#include <cstddef>

namespace velmora {
namespace {

// One row of the source table: the id exists only so InOrder can check the row's position at
// compile time, and kTable keeps just the text.
struct Entry {
  FleetText id;
  // Korean first and English second, as every row below is written.
  TextPair text;
};

// Korean in the UI's own style: short, polite where it is a sentence, "은(는)" after a name.
// The English is the fleet's old wording byte for byte: the CLI prints it.
constexpr Entry kEntries[] = {
    {FleetText::DriveAt, {"드라이버 {1}: {2}", "drive {1}: {2}"}},
    {FleetText::DriveFileAt, {"드라이버 {1}, {2}: {3}", "drive {1}, {2}: {3}"}},

    {FleetText::LinkRefused,
     {"심볼릭 링크입니다. 백업의 파일은 링크를 따라가지 않습니다",
      "a symbolic link; the files of a backup are never followed"}},
    {FleetText::NoSuchFolder, {"{1}: 폴더가 없습니다", "{1}: no such folder"}},
    {FleetText::NoSuchFolderLeftBeside,
     {"{1}: 폴더가 없습니다. 옆에 있는 폴더: {2} ({3}: 바꾸던 백업, {4}: 자리를 차지하지 못한 백업)",
      "{1}: no such folder; beside it: {2} ({3}: the backup that was being replaced, {4}: a "
      "backup that did not take its place)"}},
    {FleetText::LargerThanOneMiB, {"1 MiB보다 큽니다", "larger than 1 MiB"}},
    {FleetText::NestedTooDeep,
     {"매니페스트보다 깊이 중첩되어 있습니다", "nested deeper than a manifest is"}},
    {FleetText::NotJsonObject, {"JSON 객체가 아닙니다", "not a JSON object"}},
    {FleetText::NotOurManifest,
     {"velmora 백업 매니페스트가 아닙니다", "not a velmora backup manifest"}},
    {FleetText::FieldNotWholeNumber,
     {"\"{1}\" 항목이 없거나 정수가 아닙니다", "\"{1}\" is missing or not a whole number"}},
    {FleetText::FieldOutside,
     {"\"{1}\" 값이 {2} ... {3} 범위를 벗어났습니다", "\"{1}\" is outside {2} ... {3}"}},
    {FleetText::FieldNotText,
     {"\"{1}\" 항목이 없거나 문자열이 아닙니다", "\"{1}\" is missing or not a text"}},
    {FleetText::FieldTooLong,
     {"\"{1}\" 값이 {2}바이트보다 깁니다", "\"{1}\" is longer than {2}"}},
    {FleetText::DriveEntryNotObject,
     {"드라이버 항목이 객체가 아닙니다", "a drive entry is not an object"}},
    {FleetText::FilesNotObject,
     {"\"files\" 항목이 없거나 객체가 아닙니다", "\"files\" is missing or not an object"}},
    {FleetText::FileEntryMissing, {"파일 \"{1}\" 항목이 없습니다", "file \"{1}\" is missing"}},
    {FleetText::FileNameWrong,
     {"파일 이름 \"{1}\"은(는) {2}이어야 합니다", "file name \"{1}\" is not {2}"}},
    {FleetText::FileHashNotHex,
     {"{1}의 sha256이 16진수 64자리가 아닙니다", "the sha256 of {1} is not 64 hexadecimal digits"}},
    {FleetText::ListsMissing,
     {"\"drives\" 또는 \"missing\" 항목이 없거나 목록이 아닙니다",
      "\"drives\" or \"missing\" is missing or not a list"}},
    {FleetText::MoreThan99Drives, {"드라이버가 99개보다 많습니다", "more than 99 drives"}},
    {FleetText::DriveTwice, {"드라이버 {1}이(가) 두 번 나옵니다", "drive {1} appears twice"}},
    {FleetText::MissingEntryNotObject,
     {"빠진 드라이버 항목이 객체가 아닙니다", "a missing entry is not an object"}},
    {FleetText::InputRowBad,
     {"입력 {1}번 줄이 없거나 범위를 벗어났습니다", "input row {1} is missing or out of range"}},
    {FleetText::OutputRowBad,
     {"출력 {1}번 줄이 없거나 범위를 벗어났습니다", "output row {1} is missing or out of range"}},
    {FleetText::ParameterCountWrong,
     {"파라미터가 {2}개가 아니라 {1}개입니다", "it holds {1} parameters, not {2}"}},
    {FleetText::ParameterOutside,
     {"파라미터 {1} = {2}: {3} ... {4} 범위를 벗어났습니다",
      "parameter {1} = {2} is outside {3} ... {4}"}},
    {FleetText::TableCountWrong,
     {"항목이 {2}개가 아니라 {1}개입니다", "it holds {1} items, not {2}"}},
    {FleetText::MissingFromBackup, {"이 백업에서 빠져 있습니다", "missing from this backup"}},
    {FleetText::NotInBackup, {"이 백업에 없습니다", "not in this backup"}},
    {FleetText::FileTooLarge, {"파일이 너무 큽니다", "the file is too large"}},
    {FleetText::HashDiffers,
     {"SHA-256이 매니페스트와 다릅니다", "its SHA-256 differs from the manifest's"}},

    {FleetText::NoFolderGiven, {"백업 폴더를 지정하지 않았습니다", "no backup folder given"}},
    {FleetText::CannotUseFolder,
     {"폴더 {1}을(를) 쓸 수 없습니다: {2}", "cannot use the folder {1}: {2}"}},
    {FleetText::RootFolder,
     {"{1}은(는) 루트 폴더입니다. 백업은 옆에 둘 수 있는 폴더가 필요합니다",
      "{1} is a root folder: a backup needs a folder it can be put beside"}},
    {FleetText::LinkToNothing,
     {"{1}은(는) 대상이 없는 심볼릭 링크입니다", "{1} is a symbolic link to nothing"}},
    {FleetText::NotAFolder, {"{1}은(는) 폴더가 아닙니다", "{1} is not a folder"}},
    {FleetText::CurrentFolder,
     {"{1}은(는) 현재 폴더입니다. 백업은 끝나면 폴더의 자리를 차지하므로 상위 폴더에서 "
      "폴더 이름을 지정하십시오",
      "{1} is the current folder: a backup takes its folder's place when it is complete, so "
      "name the folder from its parent"}},
    {FleetText::HoldsForeignEntry,
     {"{1}에 백업의 일부가 아닌 {2}이(가) 있습니다. 새 백업이 폴더의 자리를 차지하면 "
      "없어집니다. 새 폴더나 빈 폴더, 또는 이전 백업에 백업하십시오",
      "{1} holds {2}, which is not part of a backup: it would be lost when the new backup "
      "takes the folder's place. Back up into a new or empty folder or an earlier backup"}},
    {FleetText::CannotReadFolder,
     {"폴더 {1}을(를) 읽을 수 없습니다: {2}", "cannot read the folder {1}: {2}"}},
    {FleetText::CannotMakeFolder,
     {"폴더 {1}을(를) 만들 수 없습니다: {2}", "cannot make the folder {1}: {2}"}},
    {FleetText::NameTaken, {"이미 있는 이름입니다", "the name is taken"}},
    {FleetText::CannotMoveAside,
     {"{1}을(를) 옆으로 옮길 수 없습니다: {2}", "cannot move {1} aside: {2}"}},
    {FleetText::CannotRename,
     {"{1}의 이름을 {2}(으)로 바꿀 수 없습니다: {3}", "cannot rename {1} to {2}: {3}"}},
    {FleetText::EarlierBackupNowAt,
     {"; 이전 백업은 지금 {1}에 있습니다 (되돌리지 못했습니다: {2})",
      "; the earlier backup is now at {1} (moving it back failed: {2})"}},

    {FleetText::Saved, {"저장됨", "saved"}},
    {FleetText::NotYetBackedUp,
     {"백업 안 됨: 이 드라이버 전에 백업이 끝났습니다",
      "not backed up: the backup ended before this drive"}},
    {FleetText::BackupInterrupted,
     {"백업 안 됨: 백업이 중단되었습니다", "not backed up: the backup was interrupted"}},
    {FleetText::BackupStoppedAtWrite,
     {"백업 안 됨: 저장할 수 없는 파일에서 백업이 멈췄습니다",
      "not backed up: the backup stopped at a file that could not be written"}},
    {FleetText::BackupListsMissing,
     {"{1}의 백업에 빠진 드라이버가 적혀 있습니다", "the backup at {1} lists the missing drives"}},
    {FleetText::BackupUnchanged,
     {"{1}의 백업은 그대로입니다", "the backup at {1} is unchanged"}},
    {FleetText::FolderUnchanged, {"{1}은(는) 그대로입니다", "{1} is unchanged"}},
    {FleetText::NoDriveSaved, {"저장된 드라이버가 없습니다", "no drive was saved"}},
    {FleetText::SavedDrivesKeptAt,
     {"저장된 드라이버는 {1}에 있습니다 (빠진 드라이버는 그 매니페스트에 적혀 있습니다)",
      "the drives saved are kept at {1} (its manifest lists the missing ones)"}},
    {FleetText::HeldButNotSaved,
     {"드라이버 {1}은(는) {2}의 백업에 있지만 이번에 저장되지 않았습니다",
      "drive {1} is in the backup at {2} but was not saved this time"}},

    {FleetText::Restored, {"복원하고 확인함", "restored and verified"}},
    {FleetText::DiffersAfterRestore, {"복원 후에도 다름: {1}", "differs after the restore: {1}"}},
    {FleetText::TypeMismatch,
     {"드라이버 종류가 버스에서는 {1}, 백업에서는 {2}입니다",
      "drive type {1} on the bus, {2} in the backup"}},
    {FleetText::MotorMismatch,
     {"모터가 버스에서는 {1} \"{2}\", 백업에서는 {3} \"{4}\"입니다",
      "motor {1} \"{2}\" on the bus, {3} \"{4}\" in the backup"}},
    {FleetText::CheckChangedNothing,
     {"슬레이브 정보 요청 외에는 보낸 것이 없습니다. 바뀐 드라이버는 없습니다",
      "nothing was sent but slave-info requests: no drive was changed"}},
    {FleetText::Parameters, {"파라미터", "parameters"}},
    {FleetText::DifferingParameters, {"다른 파라미터", "differing parameters"}},
    {FleetText::DifferingParametersAmong, {"다른 파라미터 중", "differing parameters among"}},
    {FleetText::MotorParameters, {"모터 파라미터", "motor parameters"}},
    {FleetText::DifferingMotorParameters, {"다른 모터 파라미터", "differing motor parameters"}},
    {FleetText::DifferingMotorParametersAmong,
     {"다른 모터 파라미터 중", "differing motor parameters among"}},
    {FleetText::TableItems, {"테이블 항목", "table items"}},
    {FleetText::PartWritten, {"{1} 기록함", "{1} written"}},
    {FleetText::PartNotWritten, {"{1} 기록 안 함", "{1} not written"}},
    {FleetText::PartRangeWritten, {"{1} {2}~{3}번 기록함", "{1} {2} to {3} written"}},
    {FleetText::IoWritten, {"I/O 기록함", "I/O written"}},
    {FleetText::IoNotWritten, {"I/O 기록 안 함", "I/O not written"}},
    {FleetText::IoMatched, {"I/O 기록 안 함 (같음)", "I/O not written (it matched)"}},
    {FleetText::IoPartlyWritten,
     {"I/O 할당 {2}개 중 {1}개 기록함", "I/O {1} of {2} assignments written"}},
    {FleetText::TableWritten, {"테이블 기록함", "table written"}},
    {FleetText::TableNotWritten, {"테이블 기록 안 함", "table not written"}},
    {FleetText::TableMatched, {"테이블 기록 안 함 (같음)", "table not written (it matched)"}},
    {FleetText::StoredNotReadBack,
     {"ROM에 저장함, 다시 읽지 않음", "stored in ROM, not read back"}},
    {FleetText::NothingStored, {"ROM에 저장 안 함", "nothing stored in ROM"}},
    {FleetText::NothingSent, {"보낸 것 없음", "nothing sent"}},

    {FleetText::KindParameter, {"파라미터", "parameter"}},
    {FleetText::KindMotor, {"모터", "motor"}},
    {FleetText::KindIo, {"I/O", "io"}},
    {FleetText::KindTable, {"테이블", "table"}},
};

// Count is the last enumerator, so with enumerators running from 0 without gaps it equals the
// number of texts.
constexpr std::size_t kCount = static_cast<std::size_t>(FleetText::Count);
// An enumerator added without a row, or a row added without an enumerator, stops the build here.
static_assert(std::size(kEntries) == kCount, "every FleetText has one entry");

// Checks that row i carries id i, so a FleetText value is also the index of its own row. DriveAt
// is 0, so kEntries[0] must be DriveAt; swapping two rows fails the build even though the count
// still matches.
constexpr bool InOrder() {
  for (std::size_t i = 0; i < kCount; ++i)
    if (static_cast<std::size_t>(kEntries[i].id) != i) return false;
  return true;
}
// Together with the size check, this guarantees that kTable[value] is the text of that value.
static_assert(InOrder(), "the entries are in the order of FleetText");

// An immediately invoked constexpr lambda copies only the text pairs, so the table is built at
// compile time and a lookup needs no search over ids.
constexpr auto kTable = [] {
  std::array<TextPair, kCount> table{};
  for (std::size_t i = 0; i < kCount; ++i) table[i] = kEntries[i].text;
  return table;
}();

}  // namespace

// The text must be a real enumerator, not Count, because its value is used directly as the index.
// The looked-up pair and the language go to Pick, which returns the chosen side as a C string with
// static lifetime.
const char* FleetString(FleetText text, Language language) {
  return Pick(kTable[static_cast<std::size_t>(text)], language);
}

// The bare text is looked up first and then its placeholders are filled by position. Because of
// this, the Korean may order them differently: ParameterCountWrong puts {2} before {1} in Korean
// but {1} first in English.
std::string FleetString(FleetText text, Language language,
                        std::initializer_list<std::string_view> args) {
  return FormatText(FleetString(text, language), args);
}

// The span covers kTable, which has static storage, so it stays valid for the whole run and
// follows FleetText order.
std::span<const TextPair> FleetTextTable() { return kTable; }

}  // namespace velmora
