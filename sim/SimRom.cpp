/*
 * Holds the drive's value limits and ROM defaults as constant tables, where each Row gives an
 * inclusive lower bound, upper bound and default. ParameterLimit and MotorParameterLimit look a
 * row up by index. For parameters 1 and 6, the upper bound is swapped for a speed limit taken from
 * the resolution index. Defaults fills a SimRom from the default columns plus a fixed I/O map.
 */
#include "sim/SimRom.h"

namespace velmora::sim {
namespace {

constexpr std::int32_t kPositionLimit = 134217727;  // 2^27 - 1

struct Row {
  std::int32_t lower, upper, def;
};

// Indexed by parameter number. Rows 1 and 6 list 0 as their upper bound, which ParameterLimit
// never hands out because it substitutes SpeedLimit for those two.
constexpr Row kParameters[kSimParameterCount] = {
    {0, 15, 11},         {1, 0, 500000},       {1, 35000, 1},
    {1, 9999, 100},      {1, 9999, 100},       {1, 500, 100},
    {1, 0, 5000},        {1, 35000, 1},        {1, 9999, 100},
    {0, 1, 0},           {0, 1, 0},            {0, 1, 0},
    {-kPositionLimit, kPositionLimit, kPositionLimit},
    {-kPositionLimit, kPositionLimit, -kPositionLimit},
    {0, 1, 0},           {0, 1, 0},            {0, 1, 0},
    {1, 500000, 5000},   {1, 50000, 1000},     {1, 9999, 50},
    {0, 4, 0},           {0, 1, 0},
    {-kPositionLimit, kPositionLimit, 0},
    {-kPositionLimit, kPositionLimit, 0},
    {0, 1, 0},           {0, 15, 0},           {0, 15, 0},
    {1, kPositionLimit, 5000},
    {0, 1, 0},           {0, 1, 0},            {10, 100, 50},
    {1, kPositionLimit, 5000},
};

// Indexed by motor parameter number minus kSimMotorParameterBase. Every bound and default here
// lies in 0 ... 255, so Defaults can narrow the defaults to bytes without loss.
constexpr Row kMotor[kSimMotorParameterCount] = {
    {0, 1, 0},     {0, 1, 0},     {0, 1, 0},     {0, 15, 0},    {0, 15, 0},    {0, 15, 0},
    {0, 24, 13},   {1, 10, 3},    {1, 3, 1},     {1, 10, 4},    {0, 1, 0},     {0, 1, 1},
    {0, 1, 0},     {0, 1, 1},     {0, 1, 1},     {0, 1, 0},     {0, 1, 0},     {0, 1, 0},
    {0, 1, 0},     {0, 1, 0},     {1, 100, 5},   {0, 1, 0},     {1, 255, 100}, {0, 255, 0},
    {1, 255, 1},   {0, 255, 0},   {1, 255, 1},   {0, 255, 0},   {0, 1, 0},     {0, 1, 0},
    {0, 32, 0},    {0, 199, 0},   {0, 199, 0},   {0, 1, 0},     {0, 199, 0},   {0, 1, 0},
    {0, 199, 0},   {0, 3, 3},     {0, 1, 0},     {0, 1, 0},     {1, 250, 10},  {1, 250, 3},
    {0, 199, 0},   {0, 199, 0},   {0, 199, 0},   {0, 199, 0},   {0, 199, 0},   {1, 250, 30},
    {1, 250, 200}, {1, 250, 25},  {0, 1, 1},     {0, 1, 0},     {1, 250, 100}, {1, 250, 200},
    {0, 1, 1},     {0, 1, 1},     {0, 199, 0},   {0, 1, 0},     {0, 199, 0},   {0, 1, 0},
    {0, 1, 0},     {0, 2, 0},     {1, 10, 3},    {1, 100, 30},  {1, 250, 100}, {1, 250, 1},
    {0, 1, 0},     {0, 1, 0},     {0, 199, 130}, {0, 1, 0},     {0, 1, 1},     {1, 3, 1},
    {0, 1, 0},     {1, 10, 10},   {0, 1, 0},     {1, 250, 155}, {1, 250, 100}, {1, 250, 90},
    {1, 250, 72},  {0, 1, 0},     {0, 1, 0},     {15, 60, 60},  {0, 1, 0},     {0, 1, 0},
    {0, 100, 0},   {1, 100, 75},  {0, 1, 0},     {0, 1, 0},     {0, 1, 0},     {0, 1, 0},
    {1, 250, 100}, {1, 250, 55},  {1, 250, 120}, {0, 1, 0},     {0, 1, 0},     {0, 1, 0},
    {0, 1, 0},     {0, 1, 0},     {0, 1, 0},     {0, 1, 0},     {0, 1, 1},     {1, 250, 5},
    {0, 1, 0},     {1, 250, 25},  {0, 1, 1},     {0, 1, 1},     {0, 1, 1},     {0, 1, 1},
    {0, 1, 1},     {0, 1, 1},     {0, 1, 1},     {0, 1, 1},     {0, 1, 1},     {0, 1, 1},
    {0, 1, 1},     {0, 1, 1},     {0, 1, 1},     {0, 1, 1},     {0, 1, 1},     {0, 1, 1},
    {0, 1, 1},     {0, 1, 1},     {0, 1, 1},     {0, 1, 1},     {0, 1, 1},     {0, 1, 1},
    {0, 1, 1},     {0, 1, 1},     {0, 1, 1},     {0, 1, 1},     {0, 1, 1},
};

constexpr std::int32_t kResolution[16] = {500,  800,  1000,  1600,  2000,  2500,  3600,  4000,
                                          5000, 6400, 7200, 10000, 16000, 20000, 32000, 40000};

}  // namespace

std::int32_t SpeedLimit(std::int32_t resolutionIndex) {
  // An index outside 0 ... 15 falls back to 11, which is also parameter 0's default. Index 11
  // gives 50 × 10000 = 500000, the same as parameter 1's default, and index 0 gives 50 × 500 =
  // 25000.
  const int i = (resolutionIndex >= 0 && resolutionIndex < 16) ? resolutionIndex : 11;
  return 50 * kResolution[i];
}

SimLimit ParameterLimit(int number, std::int32_t resolutionIndex) {
  if (number < 0 || number >= kSimParameterCount) return {1, 0};  // empty: nothing fits
  const Row& row = kParameters[number];
  // The caller passes the resolution index it holds, so the upper bound of parameters 1 and 6
  // moves with parameter 0, while their lower bound still comes from the table.
  if (number == 1 || number == 6) return {row.lower, SpeedLimit(resolutionIndex)};
  return {row.lower, row.upper};
}

SimLimit MotorParameterLimit(int index) {
  // Gives the same empty range {1, 0} as an unknown parameter number, so any lower/upper check
  // rejects every value.
  if (index < 0 || index >= kSimMotorParameterCount) return {1, 0};
  return {kMotor[index].lower, kMotor[index].upper};
}

// Terminals below 12 are outputs and take functions up to 23; every higher terminal number gets
// 32.
int MaxTerminalFunction(int terminal) { return terminal < kSimFirstInputTerminal ? 23 : 32; }

// Starts from an all-zero SimRom, so the motion table and every I/O function and level not set
// below stay zero, with no table item present.
SimRom SimRom::Defaults() {
  SimRom rom;
  for (int i = 0; i < kSimParameterCount; ++i) rom.params[i] = kParameters[i].def;
  for (int i = 0; i < kSimMotorParameterCount; ++i)
    rom.motorParams[i] = static_cast<std::uint8_t>(kMotor[i].def);
  // Output 0 is the compare output; inputs LIMIT +, LIMIT - and ORIGIN are active high.
  rom.ioFunction[0] = 1;
  rom.ioFunction[12] = 1;
  rom.ioFunction[13] = 2;
  rom.ioFunction[14] = 3;
  rom.ioLevel[12] = rom.ioLevel[13] = rom.ioLevel[14] = 1;
  return rom;
}

}  // namespace velmora::sim
