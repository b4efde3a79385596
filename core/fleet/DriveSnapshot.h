#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/drive/DriveState.h"
#include "core/i18n/Language.h"
#include "core/io/IoTables.h"
#include "core/params/DriveSettings.h"
#include "core/params/MotorParameters.h"
#include "core/params/ParameterTable.h"
#include "core/table/PosTable.h"

namespace velmora {

// Everything a backup keeps of one drive: who it is, the 32 parameters (as the tool stores
// them), the motor parameters of the defined rows, the I/O rows the I/O file holds and the
// whole motion table. A backup folder and a read of the live drive both give one, so a diff,
// a restore's check and its verification compare the same thing.
struct DriveSnapshot {
  int id = 0;
  DriveRecord info;  // type, firmware version, motor code
  std::array<std::int32_t, kParameterCount> parameters{};
  std::array<std::uint8_t, kMotorParameterDefined> motor{};
  std::array<std::uint8_t, kInputRows> inputFunction{};
  std::array<std::uint8_t, kInputRows> inputLevel{};
  std::array<std::uint8_t, kOutputRows> outputFunction{};
  std::array<std::uint8_t, kOutputRows> outputLevel{};
  std::array<PosTableItem, kPosTableSize> table{};

  DriveSnapshot() { ClearTable(); }
  // Every item empty (CMD 0xFFFF, all else 0).
  void ClearTable();
};

// The snapshot's I/O rows as a settings record (the rest of it zero), for the I/O file.
DriveSettingsRecord IoSettingsOf(const DriveSnapshot& snapshot);

// The snapshot of `driveId` from what was read of it.
DriveSnapshot CaptureSnapshot(int driveId, const DriveRecord& info,
                              const DriveSettingsRecord& settings, const MotorValueRow& motor,
                              const std::array<PosTableItem, kPosTableSize>& table);

// One setting on which two snapshots of a drive disagree.
struct SnapshotDifference {
  enum class Kind { Parameter, MotorParameter, IoRow, TableField };
  Kind kind = Kind::Parameter;
  int number = 0;    // parameter number (motor: 100 ...), I/O row (inputs 0 ..., outputs 12 ...),
                     // table item
  std::string name;  // parameter name, I/O row label, table field key
  std::string first;   // value in the first source
  std::string second;  // value in the second source
};

// Differences in the order parameters, motor parameters, I/O rows (inputs, then outputs),
// table items (item, then field). Table items empty on both sides (not valid, so neither
// written to nor shown by a drive) count as equal whatever their leftover fields hold.
std::vector<SnapshotDifference> DiffSnapshots(const DriveSnapshot& first,
                                              const DriveSnapshot& second);

// "parameter\t5\tNAME\tA\tB", "motor\t105\tNAME\tA\tB", "io\tLABEL\tFUNC LEVEL\tFUNC LEVEL",
// "table\t3\tPOS\tA\tB": one line of the diff output (without the drive ID). The kind is named
// in `language`; the names and values are the tool's own in both.
std::string DifferenceText(const SnapshotDifference& difference,
                           Language language = Language::English);
// The kind as the English text line and the JSON document name it.
const char* DifferenceKindName(SnapshotDifference::Kind kind);

}  // namespace velmora
