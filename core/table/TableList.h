#pragma once

#include <array>
#include <string>

#include "core/table/PosTable.h"

namespace velmora {

// The columns of the pattern table's list, with their widths in pixels; velmora-cli's
// `table show` prints the same texts.
struct TableListColumn {
  const char* title;
  int width;
};
inline constexpr int kTableListColumnCount = 13;
extern const std::array<TableListColumn, kTableListColumnCount> TableListColumns;

// Texts of the row of item `index`: column 0 always; the others only for a valid item (for an
// item that is not valid they stay empty: the list keeps whatever it showed).
std::array<std::string, kTableListColumnCount> TableRowTexts(int index, const PosTableItem& item);

}  // namespace velmora
