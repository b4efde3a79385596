#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/files/TextFile.h"
#include "core/params/ParameterTable.h"

namespace velmora {

// Parameter files (.cpd): 8-bit text, CR LF line ends.
//   #PARAMETER
//   #MAX PARAMETER NUMBER
//   M:32
//   " 0:        11;\t\t#Pulse Revolution"   ... one line per parameter 0 ... 31

inline constexpr const char* kParameterFileExtension = ".cpd";
inline constexpr const char* kFileMessageCaption = "메세지";
inline constexpr const char* kParameterFileFilter = "Parameter Files(*.cpd)|*.cpd;||";

// The chosen name with ".cpd" appended unless its last three characters are exactly "cpd".
std::string ParameterFilePath(const std::string& chosen);

// Value of parameter n (0 ... 31) to write; the dialog passes its accessor.
using ParameterValueSource = std::function<std::int32_t(int number)>;

// The whole file text for the values of `source` (asked in number order 0 ... 31).
std::string FormatParameterFile(const ParameterValueSource& source);

using ParameterFileWriteResult = TextFileWriteResult;
// Writes the file at ParameterFilePath(chosen) atomically: a failure leaves an existing file
// as it was and says why.
ParameterFileWriteResult WriteParameterFile(const std::string& chosen,
                                            const ParameterValueSource& source,
                                            Language language = Language::Korean);

// What a parameter file gives: the count and the pending value of each number 0 ... 32.
struct ParameterFileData {
  std::int32_t count = 0;
  bool hasCount = false;
  std::array<std::int32_t, kParameterCount + 1> values{};
  std::array<bool, kParameterCount + 1> given{};
  int dataLines = 0;
};

enum class ParameterFileStatus { Ok, CannotOpen, Damaged };

struct ParameterFileReadResult {
  ParameterFileStatus status = ParameterFileStatus::CannotOpen;
  std::string message;  // the damaged-file text, or why the file could not be opened
  ParameterFileData data;
};

// Bounds that keep a hostile file from costing memory or time: characters kept of one line
// (the rest of a longer line is dropped; it may only hold a comment) and the largest file
// read at all.
inline constexpr std::size_t kParameterFileLineKept = 1024;
inline constexpr std::size_t kParameterFileMaxBytes = 1 << 20;

// Reads a parameter file without applying anything. Numbers are whole numbers: a data line is
// an optional sign and digits before its first ':' and, after it, an optional sign and digits
// within the 32-bit range followed by ';', blanks, a comment or the line end. Comment lines
// ("#" first) and blank lines are skipped; a later line for a number replaces an earlier one.
// Damaged files give
// "파일이 손상되어 열수 없습니다.[%ld]" (count out of 1 ... 32 or not a whole number, no count
// line, a number below the count without a data line, a line without ':' or with a number that
// is not whole, a line whose number or value runs past the line bound, a NUL, or a file over
// the size bound) or
// "파일이 손상되어 열수 없습니다.[%d,%ld/%d]" (a data line numbered outside 0 ... 32, or whose
// value is not whole, out of the 32-bit range, or - on a last line without its line end, as a
// file cut short shows - not followed by its ';').
// `language` chooses the texts' language (FileDamagedText); the numbers after them are the same.
ParameterFileReadResult ReadParameterFile(const std::string& path,
                                          Language language = Language::Korean);
// Same over the text of a file (the part after opening).
ParameterFileReadResult ParseParameterFile(std::string_view text,
                                           Language language = Language::Korean);

// Applies pending values 0 ... count-1 in ascending order through `store` (the dialog's store
// operation; StoreParameterValue of one drive elsewhere). Only for a result with status Ok.
void ApplyParameterFile(const ParameterFileData& data,
                        const std::function<void(int number, std::int32_t value)>& store);

// A value of the file outside its parameter's limits, as the file writes it (before
// StoreParameterValue would map it: 99 for parameter 0 is refused, not stored as 11).
struct ParameterValueFault {
  int number = 0;
  std::int32_t value = 0;
  std::int32_t lower = 0;
  std::int32_t upper = 0;
};
// The first such value among the numbers that ApplyParameterFile would store, in number order.
// The speed rows are checked against the pulses per revolution that the file itself gives.
std::optional<ParameterValueFault> FirstValueOutsideLimits(const ParameterFileData& data);
// For every number that ApplyParameterFile stores, sets `outside[number]` to whether its value
// lies outside its limits, judged as FirstValueOutsideLimits judges it; other numbers keep their
// mark (the parameter dialog keeps an earlier file's mark on a value this one leaves alone).
void MarkValuesOutsideLimits(const ParameterFileData& data,
                             std::array<bool, kParameterCount>& outside);

}  // namespace velmora
