#include "core/table/MotionTableFile.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "core/files/AtomicFileWriter.h"
#include "core/files/BoundedRead.h"

namespace velmora {

const std::array<PosTableField, kPosTableFieldCount> PosTableFields = {{
    {"CMD", offsetof(PosTableItem, cmd), 2, false},
    {"POS", offsetof(PosTableItem, pos), 4, true},
    {"LOWPPS", offsetof(PosTableItem, lowPps), 4, true},
    {"HIGHPPS", offsetof(PosTableItem, highPps), 4, true},
    {"ACCEL", offsetof(PosTableItem, accel), 2, false},
    {"DECEL", offsetof(PosTableItem, decel), 2, false},
    {"DELAY", offsetof(PosTableItem, delay), 2, false},
    {"CONTINU", offsetof(PosTableItem, continu), 2, false},
    {"JPTABLE", offsetof(PosTableItem, jpTable), 2, false},
    {"CONJPT0", offsetof(PosTableItem, conJpt0), 2, false},
    {"CONJPT1", offsetof(PosTableItem, conJpt1), 2, false},
    {"CONJPT2", offsetof(PosTableItem, conJpt2), 2, false},
    {"LOOPCNT", offsetof(PosTableItem, loopCnt), 2, false},
    {"LOOPJPT", offsetof(PosTableItem, loopJpt), 2, false},
    {"PTMODE", offsetof(PosTableItem, ptMode), 2, false},
    {"LOOPCLR", offsetof(PosTableItem, loopClr), 2, false},
    {"CHKINP", offsetof(PosTableItem, chkInp), 2, false},
    {"TRIG-P", offsetof(PosTableItem, trigP), 4, true},
    {"TRIG-T", offsetof(PosTableItem, trigT), 2, false},
    {"P-RATIO", offsetof(PosTableItem, pRatio), 2, false},
    {"P-SPEED", offsetof(PosTableItem, pSpeed), 4, true},
    {"P-POS", offsetof(PosTableItem, pPos), 4, true},
    {"P-MODE", offsetof(PosTableItem, pMode), 2, false},
}};

namespace {

constexpr const char* kDamaged = "파일이 손상되어 열수 없습니다.";

std::string OpenFailure(const std::string& path, const std::string& reason) {
  return "파일을 열 수 없습니다.\n" + path + "\n" + reason;
}

MotionTableFileReadResult Damaged(int line, const std::string& reason) {
  MotionTableFileReadResult result;
  result.status = MotionTableFileStatus::Damaged;
  result.line = line;
  char text[256];
  if (line > 0) {
    std::snprintf(text, sizeof text, "%s\n%d번째 줄: %s", kDamaged, line, reason.c_str());
  } else {
    std::snprintf(text, sizeof text, "%s\n%s", kDamaged, reason.c_str());
  }
  result.message = text;
  return result;
}

bool Fits(const PosTableField& field, std::int64_t value) {
  if (field.width == 2) return value >= -32768 && value <= 65535;
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

std::int64_t FieldValue(const PosTableItem& item, const PosTableField& field) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&item) + field.offset;
  if (field.width == 2) {
    std::uint16_t v;
    std::memcpy(&v, bytes, 2);
    return v;
  }
  std::int32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

void SetFieldValue(PosTableItem& item, const PosTableField& field, std::int64_t value) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(&item) + field.offset;
  if (field.width == 2) {
    const auto v = static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFF);
    std::memcpy(bytes, &v, 2);
    return;
  }
  const auto v = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu);
  std::memcpy(bytes, &v, 4);
}

std::string MotionTableFilePath(const std::string& chosen) {
  if (chosen.size() >= 3 && chosen.compare(chosen.size() - 3, 3, "cmt") == 0) return chosen;
  return chosen + kMotionTableFileExtension;
}

std::string FormatMotionTableFile(const PosTableItem* items, int count) {
  std::string text = "#Motion Pattern\r\n#No ";
  char cell[32];
  std::snprintf(cell, sizeof cell, "%6s ", PosTableFields[0].key);
  text += cell;
  for (int f = 1; f < kPosTableFieldCount; ++f) {
    std::snprintf(cell, sizeof cell, "%10s ", PosTableFields[f].key);
    text += cell;
  }
  text += "\r\n";
  for (int i = 0; i < count && i < static_cast<int>(kPosTableSize); ++i) {
    std::snprintf(cell, sizeof cell, "%3d ", i);
    text += cell;
    std::snprintf(cell, sizeof cell, "%6d ", static_cast<int>(items[i].cmd));
    text += cell;
    for (int f = 1; f < kPosTableFieldCount; ++f) {
      std::snprintf(cell, sizeof cell, "%10ld ",
                    static_cast<long>(FieldValue(items[i], PosTableFields[f])));
      text += cell;
    }
    text += "\r\n";
  }
  return text;
}

MotionTableFileWriteResult WriteMotionTableFile(const std::string& chosen) {
  MotionTableFileWriteResult result;
  result.path = MotionTableFilePath(chosen);
  const std::string text = FormatMotionTableFile(PosTable.data(), TableItemCount);
  std::string reason;
  result.ok = WriteFileAtomically(result.path, text, &reason);
  if (!result.ok) result.message = "파일을 저장할 수 없습니다.\n" + result.path + "\n" + reason;
  return result;
}

MotionTableFileReadResult ParseMotionTableFile(std::string_view text,
                                               std::array<PosTableItem, kPosTableSize>& items) {
  if (text.size() > kMotionTableFileMaxBytes) return Damaged(0, "the file is larger than 1 MiB");

  // Work on a copy so that a damaged file changes nothing.
  std::array<PosTableItem, kPosTableSize> work = items;
  std::size_t at = 0;
  int line = 1;
  // Text mode: CR LF is one line break; a lone CR is an ordinary (ignored) character.
  const auto next = [&]() -> char {
    char c = text[at++];
    if (c == '\r' && at < text.size() && text[at] == '\n') c = text[at++];
    if (c == '\n') ++line;
    return c;
  };

  int column = 0;
  bool minus = false;
  int row = 0;
  bool anyRow = false;
  while (at < text.size()) {
    const char c = next();
    if (c == '#') {
      while (at < text.size() && next() != '\n') {
      }
      column = 0;
      minus = false;
    } else if (c == ' ') {
      minus = false;
    } else if (c == '\n') {
      column = 0;
      minus = false;
    } else if (c == '-') {
      minus = true;
    } else if (c >= '0' && c <= '9') {
      const int numberLine = line;
      std::int64_t value = c - '0';
      int digits = 1;
      // The character that ends the run is consumed and has no further effect.
      while (at < text.size()) {
        const char d = next();
        if (d < '0' || d > '9') break;
        if (++digits > kMotionTableMaxDigits)
          return Damaged(numberLine, "a number has more than ten digits");
        value = value * 10 + (d - '0');
      }
      if (column == 0) {
        if (value > static_cast<std::int64_t>(kPosTableSize) - 1)
          return Damaged(numberLine, "item number " + std::to_string(value) +
                                         " is outside 0 ... 255");
        row = static_cast<int>(value);
        anyRow = true;
      } else if (column <= kPosTableFieldCount) {
        const PosTableField& field = PosTableFields[column - 1];
        if (minus) value = -value;
        minus = false;
        if (!Fits(field, value))
          return Damaged(numberLine, std::string(field.key) + " value " + std::to_string(value) +
                                         " does not fit the field");
        SetFieldValue(work[row], field, value);
      }
      if (column <= kPosTableFieldCount) ++column;
    }
  }
  if (!anyRow) return Damaged(0, "the file holds no item row");

  items = work;
  MotionTableFileReadResult result;
  result.status = MotionTableFileStatus::Ok;
  result.count = row + 1;
  return result;
}

MotionTableFileReadResult LoadMotionTableText(const std::string& path, std::string& text) {
  MotionTableFileReadResult result;
  std::string error;
  // An oversized file comes back cut one byte past the bound, which the parser refuses.
  if (ReadFileBounded(path, kMotionTableFileMaxBytes, text, &error) ==
      BoundedReadStatus::CannotOpen) {
    result.message = OpenFailure(path, error);
    return result;
  }
  result.status = MotionTableFileStatus::Ok;
  return result;
}

MotionTableFileReadResult ReadMotionTableFile(const std::string& path) {
  std::string text;
  MotionTableFileReadResult loaded = LoadMotionTableText(path, text);
  if (loaded.status != MotionTableFileStatus::Ok) return loaded;
  MotionTableFileReadResult result = ParseMotionTableFile(text, PosTable);
  if (result.status == MotionTableFileStatus::Ok) TableItemCount = result.count;
  return result;
}

}  // namespace velmora
