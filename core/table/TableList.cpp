/*
 * Builds the pattern table list: fixed column titles and widths, and the texts of one item's row.
 * Numbers are printed through snprintf into small stack buffers, and flags are shown as V or -.
 */
#include "core/table/TableList.h"

#include <cstdio>

namespace velmora {

const std::array<TableListColumn, kTableListColumnCount> TableListColumns = {{
    {"No.", 33},
    {"CMD", 39},
    {"Position", 57},
    {"Low/High Spd", 80},
    {"Acc/Dec", 70},
    {"Delay Time", 72},
    {"Jump No.", 60},
    {"JPT", 43},
    {"LOOP-JP", 58},
    {"LOOP CLR", 65},
    {"INPOS", 43},
    {"OUTPUT", 60},
    {"PUSH", 43},
}};

namespace {

// Every value is passed as long, so a single %ld format fits both int32 and uint16 fields. 32
// bytes holds any signed long.
std::string Format(const char* format, long a) {
  char text[32];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

std::string Format(const char* format, long a, long b) {
  char text[48];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

const char* Mark(bool on) { return on ? "V" : "-"; }

}  // namespace

std::array<std::string, kTableListColumnCount> TableRowTexts(int index, const PosTableItem& item) {
  std::array<std::string, kTableListColumnCount> texts;
  texts[0] = Format("%ld", index);
  // An invalid item returns with only its number filled in, and all other texts stay empty.
  if (!IsValidItem(item)) return texts;
  texts[1] = Format("%ld", item.cmd);
  texts[2] = Format("%ld", item.pos);
  texts[3] = Format("%ld/%ld", item.lowPps, item.highPps);
  texts[4] = Format("%ld/%ld", item.accel, item.decel);
  texts[5] = Format("%ld", item.delay);
  // Any jump table above 255, including 0xFFFF, is shown as -1.
  texts[6] = Format("%ld", item.jpTable > 255 ? -1L : static_cast<long>(item.jpTable));
  // JPT shows V as soon as any one of the three conditional jumps is in use.
  const bool noJump = item.conJpt0 == kNoTableItem && item.conJpt1 == kNoTableItem &&
                      item.conJpt2 == kNoTableItem;
  texts[7] = Mark(!noJump);
  // Both 0xFFFF and 0 count as no loop jump. The same two values mean no loop clear on the next
  // line.
  texts[8] = Mark(item.loopJpt != kNoTableItem && item.loopJpt != 0);
  texts[9] = Mark(item.loopClr != 0xFFFF && item.loopClr != 0);
  texts[10] = Mark(item.chkInp != 0);
  texts[11] = Mark(item.ptMode != 0);
  // PUSH is derived from the command, not read from a field of its own.
  texts[12] = Mark(item.cmd == kCmdPushAbsMove);
  return texts;
}

}  // namespace velmora
