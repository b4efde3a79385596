/*
 * Holds the fixed motor parameter definitions and the per-drive motor value store. BuildTable
 * expands the compact kDefined list into the 255-row MotorParameterDefs. The accessor functions
 * read and write a MotorValueTable's values and known flags, each guarded by the same drive and
 * index bounds check, so out-of-range calls do nothing or return 0 or false. MotorValueInRange
 * checks a value against the expanded table's limits.
 */
#include "core/params/MotorParameters.h"

namespace velmora {

namespace {

// One source row, listed with lower before upper, while MotorParameterDef stores upper first, so
// BuildTable reorders them.
struct Row {
  const char* name;
  std::int32_t lower;
  std::int32_t upper;
  std::int32_t defaultValue;
};

// Rows 0 ... 130 as name, lower, upper, default.
constexpr Row kDefined[kMotorParameterDefined] = {
    {"HEX_SW1_FUNC", 0, 1, 0},      {"HEX_SW2_FUNC", 0, 1, 0},     // 0, 1
    {"HEX_SW3_FUNC", 0, 1, 0},      {"RESOLUTION", 0, 15, 0},      // 2, 3
    {"GAIN_STEP", 0, 15, 0},        {"INPOS_PLS", 0, 15, 0},       // 4, 5
    {"RUN_CRNT", 0, 24, 13},        {"HOLD_CRNT", 1, 10, 3},       // 6, 7
    {"PLS_FLT_STEP", 1, 3, 1},      {"HOLD_GAIN_STEP", 1, 10, 4},  // 8, 9
    {"no_used", 0, 1, 0},           {"SERVO_ON_LEVEL", 0, 1, 1},   // 10, 11
    {"ALARM_CLR_LEVEL", 0, 1, 0},   {"AUX_IN_LEVEL", 0, 1, 1},     // 12, 13
    {"ALARM_OUT_LEVEL", 0, 1, 1},   {"INPOS_OUT_LEVEL", 0, 1, 0},  // 14, 15
    {"AUX_OUT_LEVEL", 0, 1, 0},     {"no_used", 0, 1, 0},          // 16, 17
    {"no_used", 0, 1, 0},           {"no_used", 0, 1, 0},          // 18, 19
    {"SIG_CHK_TM", 1, 100, 5},      {"no_used", 0, 1, 0},          // 20, 21
    {"ROTATE_PULSE", 1, 255, 100},  {"", 0, 255, 0},               // 22, 23
    {"ELEC_GEAR_NUM", 1, 255, 1},   {"", 0, 255, 0},               // 24, 25
    {"ELEC_GEAR_DENO", 1, 255, 1},  {"", 0, 255, 0},               // 26, 27
    {"no_used", 0, 1, 0},           {"no_used", 0, 1, 0},          // 28, 29
    {"pre_MOTOR", 0, 32, 0},        {"VoltRatioOffset", 0, 199, 0},  // 30, 31
    {"PH_ADV_Offset", 0, 199, 0},   {"VOL_MINMAX", 0, 1, 0},       // 32, 33
    {"VOL_MAX_OFFSET", 0, 199, 0},  {"IvsVolSet", 0, 1, 0},        // 34, 35
    {"VOL_MIN_OFFSET", 0, 199, 0},  {"DcCtrlMd", 0, 3, 3},         // 36, 37
    {"FullCrntCtrl", 0, 1, 0},      {"GainStepSet1", 0, 1, 0},     // 38, 39
    {"INPOS_TIME", 1, 250, 10},     {"RPOS_CHK_TIMER", 1, 250, 3},  // 40, 41
    {"ALIGN_TM1", 0, 199, 0},       {"ALIGN_TM2", 0, 199, 0},      // 42, 43
    {"HOLD_CHK_TM1", 0, 199, 0},    {"HOLD_CHK_TM2", 0, 199, 0},   // 44, 45
    {"HOLD_RLS_TM", 0, 199, 0},     {"INPOS_ER_TM", 1, 250, 30},   // 46, 47
    {"MAX_IN_PLS", 1, 250, 200},    {"PLS_CHK_TM", 1, 250, 25},    // 48, 49
    {"Pos_LPF_En", 0, 1, 1},        {"Pos_LPF_Order", 0, 1, 0},    // 50, 51
    {"Pos_LPF_Unit", 1, 250, 100},  {"Pos_LPF_Freq", 1, 250, 200},  // 52, 53
    {"AutoGainStepSet", 0, 1, 1},   {"Pos_D_En", 0, 1, 1},         // 54, 55
    {"Pos_D_Offset", 0, 199, 0},    {"Pos_D1_En", 0, 1, 0},        // 56, 57
    {"Pos_P_Offset", 0, 199, 0},    {"no_used", 0, 1, 0},          // 58, 59
    {"FF_En", 0, 1, 0},             {"FF_Mode", 0, 2, 0},          // 60, 61
    {"FF_Gain", 1, 10, 3},          {"FF_Nor_Gain", 1, 100, 30},   // 62, 63
    {"FF_Freq", 1, 250, 100},       {"FF_Unit", 1, 250, 1},        // 64, 65
    {"no_used", 0, 1, 0},           {"Pos_D2_En", 0, 1, 0},        // 66, 67
    {"Pos_D2_Offset", 0, 199, 130}, {"no_used", 0, 1, 0},          // 68, 69
    {"PPS_FLT_EN", 0, 1, 1},        {"PPS_FLT_ORDER", 1, 3, 1},    // 70, 71
    {"POS_FLT_EN", 0, 1, 0},        {"POS_FLT_ORDER", 1, 10, 10},  // 72, 73
    {"no_used", 0, 1, 0},           {"MAX_SPEED", 1, 250, 155},    // 74, 75
    {"OVER_SPD_TM", 1, 250, 100},   {"HOLD_POS_LIMIT", 1, 250, 90},  // 76, 77
    {"RUN_POS_LIMIT", 1, 250, 72},  {"no_used", 0, 1, 0},          // 78, 79
    {"USER_SW_FREQ_EN", 0, 1, 0},   {"USER_SW_FREQ", 15, 60, 60},  // 80, 81
    {"no_used", 0, 1, 0},           {"no_used", 0, 1, 0},          // 82, 83
    {"Para_add_gain", 0, 100, 0},   {"SetPercent", 1, 100, 75},    // 84, 85
    {"no_used", 0, 1, 0},           {"no_used", 0, 1, 0},          // 86, 87
    {"no_used", 0, 1, 0},           {"no_used", 0, 1, 0},          // 88, 89
    {"THETA_LIMIT", 1, 250, 100},   {"LIMIT_MIN_RPM", 1, 250, 55},  // 90, 91
    {"LIMIT_MAX_RPM", 1, 250, 120}, {"no_used", 0, 1, 0},          // 92, 93
    {"no_used", 0, 1, 0},           {"no_used", 0, 1, 0},          // 94, 95
    {"no_used", 0, 1, 0},           {"no_used", 0, 1, 0},          // 96, 97
    {"ParaMonitor", 0, 1, 0},       {"Monitor_En", 0, 1, 0},       // 98, 99
    {"UNV_ERR_EN", 0, 1, 1},        {"UNV_ERR_TM", 1, 250, 5},     // 100, 101
    {"MCON_ERR_EN", 0, 1, 0},       {"MCON_ERR_TM", 1, 250, 25},   // 102, 103
    // 104 ... 130: unused switches that default to 1
    {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1},
    {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1},
    {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1},
    {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1},
    {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1},
    {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1},
    {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1}, {"no_used", 0, 1, 1},
};

// Every defined row is spelled out (a short list would leave null names behind).
static_assert(kDefined[kMotorParameterDefined - 1].name != nullptr);

// Rows 0 ... 130 copy kDefined, with upper and lower placed in MotorParameterDef's order; rows 131
// ... 254 get limits 0~0, default 0 and an empty name, so no name in the table is null.
constexpr std::array<MotorParameterDef, kMotorParameterRows> BuildTable() {
  std::array<MotorParameterDef, kMotorParameterRows> table{};
  for (int i = 0; i < kMotorParameterRows; ++i) {
    if (i < kMotorParameterDefined) {
      const Row& row = kDefined[i];
      table[i] = {row.upper, row.lower, row.defaultValue, row.name};
    } else {
      table[i] = {0, 0, 0, ""};
    }
  }
  return table;
}

// Storage spans indexes 0 ... 149, wider than the 131 defined rows, so rows 131 ... 149 can also
// be stored and marked known; drive IDs must lie in 0 ... kDriveCount-1.
bool Stored(int driveId, int index) {
  return driveId >= 0 && driveId < kDriveCount && index >= 0 && index < kMotorValueCount;
}

}  // namespace

// Filled once from BuildTable; the format, parse and range code index it by row.
const std::array<MotorParameterDef, kMotorParameterRows> MotorParameterDefs = BuildTable();


std::uint8_t MotorValue(const MotorValueTable& table, int driveId, int index) {
  // Returns the stored byte whether or not it is known; a caller that needs a value actually read
  // or typed checks MotorValueKnown.
  return Stored(driveId, index) ? table.values[driveId][index] : 0;
}

void StoreMotorValue(MotorValueTable& table, int driveId, int index, std::int32_t value) {
  if (!Stored(driveId, index)) return;
  // Only the low byte is kept, so 300 is stored as 44 and -1 as 255; there is no range check here,
  // as MotorValueInRange is separate.
  table.values[driveId][index] = static_cast<std::uint8_t>(value & 0xFF);
  table.known[driveId][index] = true;
}

bool MotorValueKnown(const MotorValueTable& table, int driveId, int index) {
  return Stored(driveId, index) && table.known[driveId][index];
}

void ForgetMotorValues(MotorValueTable& table, int driveId) {
  // Clears only the flags; the old bytes stay, and MotorValue still returns them.
  if (driveId >= 0 && driveId < kDriveCount) table.known[driveId].fill(false);
}

void ForgetMotorValue(MotorValueTable& table, int driveId, int index) {
  if (Stored(driveId, index)) table.known[driveId][index] = false;
}

// Uses the expanded table, so rows 131 ... 254 accept only 0. Example: row 7 (HOLD_CRNT, 1~10)
// rejects 0 and 11 and accepts 3; row 6 (RUN_CRNT, 0~24) rejects 25.
bool MotorValueInRange(int index, std::int32_t value) {
  if (index < 0 || index >= kMotorParameterRows) return false;
  const MotorParameterDef& def = MotorParameterDefs[index];
  return def.lower <= value && value <= def.upper;
}

}  // namespace velmora
