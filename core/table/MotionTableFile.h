#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/files/TextFile.h"
#include "core/table/PosTable.h"

namespace velmora {

// Motion table files (.cmt): 8-bit text, CR LF line ends.
//   #Motion Pattern
//   #No    CMD        POS     LOWPPS ...  (header: "%6s " then "%10s " per key)
//     0      1       1000 ...            ("%3d ", "%6d ", then "%10ld "/"%10d " per field)
// Every data line ends with a space before its line end.

inline constexpr const char* kMotionTableFileExtension = ".cmt";
inline constexpr const char* kMotionTableFileFilter = "Motion Table Files(*.cmt)|*.cmt;||";

// One column of the file after the item number, in file order: its key and where the field
// lies in the 64-byte item.
struct PosTableField {
  const char* key;
  std::size_t offset;
  int width;  // bytes: 2 or 4
  bool isSigned;
};
inline constexpr int kPosTableFieldCount = 23;
extern const std::array<PosTableField, kPosTableFieldCount> PosTableFields;

// Value of a field as the file writes it: 32-bit fields signed, 16-bit fields unsigned.
std::int64_t FieldValue(const PosTableItem& item, const PosTableField& field);
// Stores the low `width` bytes of `value`.
void SetFieldValue(PosTableItem& item, const PosTableField& field, std::int64_t value);

// The chosen name with ".cmt" appended unless its last three characters are exactly "cmt".
std::string MotionTableFilePath(const std::string& chosen);

// The whole file text for items 0 ... count-1 of `items`.
std::string FormatMotionTableFile(const PosTableItem* items, int count);

using MotionTableFileWriteResult = TextFileWriteResult;
// Writes items 0 ... count-1 atomically at MotionTableFilePath(chosen): a failure leaves an
// existing file as it was and says why.
MotionTableFileWriteResult WriteMotionTableFile(const std::string& chosen, const PosTableItem* items,
                                                int count, Language language = Language::Korean);

// What a file gives: rows 0 ... count-1 with the file's fields (the six bytes no column holds
// are 0 here; applying keeps the target's).
struct MotionTableFileData {
  std::array<PosTableItem, kPosTableSize> items{};
  std::int32_t count = 0;
};

enum class MotionTableFileStatus { Ok, CannotOpen, Damaged };

struct MotionTableFileReadResult {
  MotionTableFileStatus status = MotionTableFileStatus::CannotOpen;
  std::string message;  // the damaged-file text naming the line, or why it did not open
  int line = 0;         // line of the damage (1 = first)
  std::int32_t count = 0;  // last row read + 1
  MotionTableFileData data;  // only with status Ok
};

// The largest file read at all; longer digit runs than this cannot be a field value.
inline constexpr std::size_t kMotionTableFileMaxBytes = 1 << 20;
inline constexpr int kMotionTableMaxDigits = 10;

// Parses `text`, line by line, as strictly as the tool writes it. Lines end with
// CR LF or LF (the last one too); blank lines and lines starting with "#" are skipped; every
// other line is a row: the item number and the 23 fields, whole decimal numbers (at most ten
// digits, a minus sign only on 32-bit fields) separated by spaces or tabs, nothing else. Rows
// are numbered 0, 1, 2 ... in order, so a row never lands on an item it does not name; 16-bit
// fields take 0 ... 65535, 32-bit fields the signed range. A file that breaks any of this, has no
// row, holds a control byte or is over the size bound is damaged: the message names the line.
// `language` chooses the headline and the line label; the reason after them is English in both.
MotionTableFileReadResult ParseMotionTableFile(std::string_view text,
                                               Language language = Language::Korean);
// Items 0 ... count-1 of `items` get the file's fields (the six bytes no column holds keep what
// they had); items from count on are left as they are.
void ApplyMotionTableFile(const MotionTableFileData& data,
                          std::array<PosTableItem, kPosTableSize>& items);
// The same, and the table's count becomes the file's.
void ApplyMotionTableFile(const MotionTableFileData& data, MotionTable& table);
// Parse and, when Ok, apply to `items`; a damaged file leaves `items` as they were.
MotionTableFileReadResult ParseMotionTableFile(std::string_view text,
                                               std::array<PosTableItem, kPosTableSize>& items,
                                               Language language = Language::Korean);
// Reads the whole file at `path` (bounded), for parsing; CannotOpen with the reason otherwise.
MotionTableFileReadResult LoadMotionTableText(const std::string& path, std::string& text,
                                              Language language = Language::Korean);
// Loads and parses the file at `path`; applies nothing.
MotionTableFileReadResult ReadMotionTableFile(const std::string& path,
                                              Language language = Language::Korean);

}  // namespace velmora
