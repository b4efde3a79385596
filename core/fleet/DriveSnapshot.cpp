/*
 * Fills a DriveSnapshot from what was read of a drive, turns its I/O rows back into a settings
 * record, and compares two snapshots of one drive into SnapshotDifference entries that are then
 * rendered as tab-separated lines. The comparison walks the same arrays that capture fills, so a
 * backup and a live read are judged on the same fields.
 */
#include "core/fleet/DriveSnapshot.h"

#include "core/fleet/FleetTexts.h"
#include "core/params/DriveSettings.h"
#include "core/table/MotionTableFile.h"

namespace velmora {
namespace {

// The I/O value of a difference: the function number, its name from the input or output list as
// `input` selects, and the level text, separated by spaces.
std::string IoText(int function, int level, bool input) {
  const char* name = input ? InputFunctionName(function) : OutputFunctionName(function);
  return std::to_string(function) + " " + name + " " + LevelText(level);
}

}  // namespace

// Each item is reset to its default first, so only the command differs from zero afterwards.
void DriveSnapshot::ClearTable() {
  for (PosTableItem& item : table) {
    item = PosTableItem{};
    item.cmd = kNoTableCommand;
  }
}

// Only the input and output rows are copied; every other field keeps the default of a fresh
// record.
DriveSettingsRecord IoSettingsOf(const DriveSnapshot& s) {
  DriveSettingsRecord record;
  for (int k = 0; k < kInputRows; ++k) {
    record.inputFunction[k] = s.inputFunction[k];
    record.inputLevel[k] = s.inputLevel[k];
  }
  for (int k = 0; k < kOutputRows; ++k) {
    record.outputFunction[k] = s.outputFunction[k];
    record.outputLevel[k] = s.outputLevel[k];
  }
  return record;
}

DriveSnapshot CaptureSnapshot(int driveId, const DriveRecord& info,
                              const DriveSettingsRecord& record, const MotorValueRow& motor,
                              const std::array<PosTableItem, kPosTableSize>& table) {
  DriveSnapshot s;
  s.id = driveId;
  s.info = info;
  // The parameters go through ReadParameterValue one number at a time, from 0 to kParameterCount -
  // 1.
  for (int n = 0; n < kParameterCount; ++n) s.parameters[n] = ReadParameterValue(record, n);
  // Only the first kMotorParameterDefined motor values are kept.
  for (int i = 0; i < kMotorParameterDefined; ++i) s.motor[i] = motor[i];
  for (int k = 0; k < kInputRows; ++k) {
    s.inputFunction[k] = record.inputFunction[k];
    s.inputLevel[k] = record.inputLevel[k];
  }
  for (int k = 0; k < kOutputRows; ++k) {
    s.outputFunction[k] = record.outputFunction[k];
    s.outputLevel[k] = record.outputLevel[k];
  }
  s.table = table;
  return s;
}

std::vector<SnapshotDifference> DiffSnapshots(const DriveSnapshot& a, const DriveSnapshot& b) {
  using Kind = SnapshotDifference::Kind;
  std::vector<SnapshotDifference> out;
  for (int n = 0; n < kParameterCount; ++n) {
    if (a.parameters[n] != b.parameters[n])
      out.push_back({Kind::Parameter, n, ParameterNames[n], std::to_string(a.parameters[n]),
                     std::to_string(b.parameters[n])});
  }
  for (int i = 0; i < kMotorParameterDefined; ++i) {
    if (a.motor[i] != b.motor[i])
      out.push_back({Kind::MotorParameter, MotorParameterNumber(i), MotorParameterDefs[i].name,
                     std::to_string(a.motor[i]), std::to_string(b.motor[i])});
  }
  const IoTerminalRowSet rows = DefaultIoTerminalRows();
  for (int k = 0; k < kInputRows; ++k) {
    if (a.inputFunction[k] != b.inputFunction[k] || a.inputLevel[k] != b.inputLevel[k])
      out.push_back({Kind::IoRow, k, InputRow(rows, k).label,
                     IoText(a.inputFunction[k], a.inputLevel[k], true),
                     IoText(b.inputFunction[k], b.inputLevel[k], true)});
  }
  for (int k = 0; k < kOutputRows; ++k) {
    // Output rows are numbered after the inputs (kInputRows + k), so one number range covers both.
    if (a.outputFunction[k] != b.outputFunction[k] || a.outputLevel[k] != b.outputLevel[k])
      out.push_back({Kind::IoRow, kInputRows + k, OutputRow(rows, k).label,
                     IoText(a.outputFunction[k], a.outputLevel[k], false),
                     IoText(b.outputFunction[k], b.outputLevel[k], false)});
  }
  for (int item = 0; item < static_cast<int>(kPosTableSize); ++item) {
    const PosTableItem& x = a.table[item];
    const PosTableItem& y = b.table[item];
    // An item invalid on both sides is skipped whatever its other fields hold; when it is valid on
    // one side only, every field is compared.
    if (!IsValidItem(x) && !IsValidItem(y)) continue;
    for (const PosTableField& field : PosTableFields) {
      // Each field is read as a 64-bit value through FieldValue, so one comparison serves every
      // field in PosTableFields.
      const std::int64_t vx = FieldValue(x, field);
      const std::int64_t vy = FieldValue(y, field);
      if (vx != vy)
        out.push_back({Kind::TableField, item, field.key, std::to_string(vx), std::to_string(vy)});
    }
  }
  return out;
}

const char* DifferenceKindName(SnapshotDifference::Kind kind) {
  switch (kind) {
    case SnapshotDifference::Kind::Parameter:
      return "parameter";
    case SnapshotDifference::Kind::MotorParameter:
      return "motor";
    case SnapshotDifference::Kind::IoRow:
      return "io";
    case SnapshotDifference::Kind::TableField:
      return "table";
  }
  // Reached only for a value outside the four kinds.
  return "";
}

std::string DifferenceText(const SnapshotDifference& d, Language language) {
  FleetText kind = FleetText::KindParameter;
  switch (d.kind) {
    case SnapshotDifference::Kind::Parameter:
      break;
    case SnapshotDifference::Kind::MotorParameter:
      kind = FleetText::KindMotor;
      break;
    case SnapshotDifference::Kind::IoRow:
      kind = FleetText::KindIo;
      break;
    case SnapshotDifference::Kind::TableField:
      kind = FleetText::KindTable;
      break;
  }
  std::string text = FleetString(kind, language);
  // An I/O row is named by its label alone, so its number is left out of the line.
  if (d.kind != SnapshotDifference::Kind::IoRow) text += "\t" + std::to_string(d.number);
  text += "\t" + d.name + "\t" + d.first + "\t" + d.second;
  return text;
}

}  // namespace velmora
