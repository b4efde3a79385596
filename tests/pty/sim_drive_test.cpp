// Every drive operation against the simulated drives through the pseudo-terminal: accepted
// requests, each refusal, and the drive state they leave behind.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/drive/DriveOps.h"
#include "tests/pty/sim_fixture.h"

namespace velmora::sim::testing {
namespace {

// Holds one GetAllStatus reply in the order the call fills it. Has tests a single bit of the
// status word.
struct Status {
  std::int32_t first = 0, second = 0;
  std::uint32_t word = 0;
  std::int32_t commandPos = 0, actualPos = 0, posError = 0, velocity = 0;
  std::uint32_t item = 0;
  std::int32_t alarm = 0;
  bool Has(std::uint32_t bit) const { return (word & bit) != 0; }
};

class SimDriveTest : public SimFixture {
 protected:
  // Each poll is a full request and reply. LastStatus 0 means the drive accepted the request. The
  // EXPECTs do not stop the test, so a bad poll still returns what was filled.
  Status Poll(int id) {
    Status s;
    EXPECT_EQ(Darvix_GetAllStatus(link, static_cast<std::uint8_t>(id), s.first, s.second, s.word,
                                  s.commandPos, s.actualPos, s.posError, s.velocity, s.item,
                                  s.alarm),
              1);
    EXPECT_EQ(LastStatus(), 0);
    return s;
  }
  // Steps the manual clock until the drive rests, checking on the way that the status bits
  // agree with each other. Returns the polls seen.
  std::vector<Status> RunUntilIdle(int id, int stepMs = 10, int maxSteps = 2000) {
    // The default of 2000 steps of 10 ms allows 20 s of simulated time before the drive counts as
    // never at rest.
    std::vector<Status> seen;
    for (int n = 0; n < maxSteps; ++n) {
      // The clock advances before each poll, so the first poll comes one step after the command.
      Bus().AdvanceClock(stepMs);
      const Status s = Poll(id);
      seen.push_back(s);
      const bool moving = s.Has(status::Motioning);
      const int phases = s.Has(status::MotionAccel) + s.Has(status::MotionDecel) +
                         s.Has(status::MotionConstant);
      // While moving, exactly one of accel, decel and constant is set. At rest, none of them is
      // set.
      EXPECT_EQ(phases, moving ? 1 : 0) << std::hex << s.word;
      EXPECT_FALSE(moving && s.Has(status::Inposition)) << std::hex << s.word;
      // MotionCw is set exactly when moving with a positive velocity, so a negative jog must clear
      // it.
      EXPECT_EQ(s.Has(status::MotionCw), moving && s.velocity > 0) << std::hex << s.word;
      // Rest also requires no origin search and no running table item. Otherwise a table run's
      // delay, which holds the axis still, would end the loop early.
      if (!moving && !s.Has(status::OrgReturning) && s.item == kSimNoItem) return seen;
    }
    // The failure is added without aborting, and the polls gathered so far are returned.
    ADD_FAILURE() << "drive " << id << " never came to rest";
    return seen;
  }
  void ServoOn(int id) {
    ASSERT_EQ(Darvix_ServoEnable(link, static_cast<std::uint8_t>(id), 1), 1);
    ASSERT_EQ(LastStatus(), 0);
  }
};

TEST_F(SimDriveTest, ParameterDefaultsOfBothTables) {
  Open();
  // Numbers from 100 are motor parameters, so both tables are checked. The value starts at 12345,
  // so a reply that filled nothing would fail.
  const std::pair<int, std::int32_t> cases[] = {
      {0, 11},     {1, 500000}, {2, 1},       {3, 100},   {6, 5000},   {12, 134217727},
      {13, -134217727},         {17, 5000},   {19, 50},   {27, 5000},  {30, 50},
      {31, 5000},  {106, 13},   {107, 3},     {122, 100}, {137, 3},    {168, 130},
      {181, 60},   {185, 75},   {200, 1},     {201, 5},   {230, 1}};
  for (const auto& [number, expected] : cases) {
    std::int32_t value = 12345;
    ASSERT_EQ(Darvix_GetParameter(link, 1, static_cast<std::uint8_t>(number), value), 1) << number;
    EXPECT_EQ(LastStatus(), 0) << number;
    EXPECT_EQ(value, expected) << number;
  }
}

TEST_F(SimDriveTest, ParameterWritesWithinLimitsOnly) {
  Open();
  const struct {
    int number;
    std::int32_t value;
    int status;
  } cases[] = {
      {3, 250, 0},      {3, 0, 129},       {3, 10000, 129},   {1, 500000, 0},
      {1, 500001, 129}, {13, -5000, 0},    {12, 134217728, 129}, {20, 5, 129},
      {30, 9, 129},     {40, 1, 129},      {106, 24, 0},      {106, 25, 129},
      {181, 14, 129},   {231, 0, 129},     {99, 0, 129},
  };
  for (const auto& c : cases) {
    std::int32_t before = 0;
    // known is false for numbers the drive refuses to read. The read-back check is skipped for
    // those.
    const bool known = Darvix_GetParameter(link, 1, static_cast<std::uint8_t>(c.number), before) == 1 &&
                       LastStatus() == 0;
    const int result = Darvix_SetParameter(link, 1, static_cast<std::uint8_t>(c.number), c.value);
    // The set returns kDriveRefused exactly when the drive's status is a refusal code, and 1
    // otherwise.
    ASSERT_EQ(result, IsRefusalCode(LastStatus()) ? kDriveRefused : 1);
    EXPECT_EQ(LastStatus(), c.status) << c.number << " = " << c.value;
    if (!known) continue;
    std::int32_t after = 0;
    ASSERT_EQ(Darvix_GetParameter(link, 1, static_cast<std::uint8_t>(c.number), after), 1);
    // A refused write leaves the value read before it. An accepted write stores exactly the value
    // sent.
    EXPECT_EQ(after, c.status == 0 ? c.value : before) << c.number;
  }
  // The speed limits follow the resolution: 40000 pulses per revolution allow 2000000 pps.
  ASSERT_EQ(Darvix_SetParameter(link, 1, 0, 15), 1);
  ASSERT_EQ(Darvix_SetParameter(link, 1, 1, 2000000), 1);
  EXPECT_EQ(LastStatus(), 0);
  // Parameter 6 is refused one past the same resolution-based limit that parameter 1 reaches.
  ASSERT_EQ(Darvix_SetParameter(link, 1, 6, 2000001), kDriveRefused);
  EXPECT_EQ(LastStatus(), 129);
}

TEST_F(SimDriveTest, SaveCopiesParametersAndIoMapToRomAndTheStateFile) {
  const std::string path = ::testing::TempDir() + "velmora_sim_state.txt";
  // A state file left over from an earlier run would change the ROM values this test starts from.
  std::remove(path.c_str());
  SimOptions options;
  options.statePath = path;
  Open(options);
  ASSERT_EQ(Darvix_SetParameter(link, 2, 4, 321), 1);
  ASSERT_EQ(Darvix_SetParameter(link, 2, 110, 1), 1);
  ASSERT_EQ(Darvix_SetIOAssignMap(link, 2, 3, 15, 1), 1);
  EXPECT_EQ(DriveOf(2).romParams[4], 100);  // working copy only so far
  // The save copies working values to ROM and the state file. Parameter 110 lands in
  // romMotorParams[10], because motor rows are numbered from 100.
  ASSERT_EQ(Darvix_SaveAllParameters(link, 2), 1);
  EXPECT_EQ(LastStatus(), 0);
  const SimDriveState saved = DriveOf(2);
  EXPECT_EQ(saved.romParams[4], 321);
  EXPECT_EQ(saved.romMotorParams[10], 1);
  EXPECT_EQ(saved.romIoFunction[3], 15);
  EXPECT_EQ(saved.romIoLevel[3], 1);

  // A restart reloads the ROM copies from the file.
  link.Close();
  Open(options);
  std::int32_t value = 0;
  ASSERT_EQ(Darvix_GetParameter(link, 2, 4, value), 1);
  EXPECT_EQ(value, 321);
  std::int32_t function = 0;
  std::uint8_t level = 0;
  ASSERT_EQ(Darvix_GetIOAssignMap(link, 2, 3, function, level), 1);
  EXPECT_EQ(function, 15);
  EXPECT_EQ(level, 1);
  // Drive 1 was never changed, so it still shows the default 100 that drive 2 had in ROM before
  // its save.
  ASSERT_EQ(Darvix_GetParameter(link, 1, 4, value), 1);
  EXPECT_EQ(value, 100);
  std::remove(path.c_str());
}

TEST_F(SimDriveTest, DamagedStateFileStopsTheStartWithItsLine) {
  const std::string path = ::testing::TempDir() + "velmora_sim_bad_state.txt";
  {
    std::ofstream out(path);
    // The third line gives parameter 3 a value outside its limits. The error names that line as
    // ":3:", and the bus refuses to start.
    out << "drive 1\nparam 3 250\nparam 3 99999\n";
  }
  SimOptions options;
  options.statePath = path;
  SimBus bus(options);
  std::string error;
  EXPECT_FALSE(bus.Start(&error));
  EXPECT_NE(error.find(":3: parameter value out of range"), std::string::npos) << error;
  std::remove(path.c_str());
}

TEST_F(SimDriveTest, IoAssignmentDefaultsChangesAndRefusals) {
  Open();
  const struct {
    int terminal, function, level;
  } defaults[] = {{0, 1, 0}, {1, 0, 0}, {9, 0, 0}, {12, 1, 1}, {13, 2, 1}, {14, 3, 1}, {15, 0, 0}, {25, 0, 0}};
  for (const auto& d : defaults) {
    std::int32_t function = -1;
    std::uint8_t level = 9;
    ASSERT_EQ(Darvix_GetIOAssignMap(link, 1, static_cast<std::uint8_t>(d.terminal), function, level), 1);
    EXPECT_EQ(function, d.function) << d.terminal;
    EXPECT_EQ(level, d.level) << d.terminal;
  }
  const struct {
    int terminal, function, level, status;
  } writes[] = {{5, 23, 1, 0},   {5, 24, 0, 129}, {20, 32, 0, 0}, {20, 33, 0, 129},
                {20, 4, 2, 129}, {26, 0, 0, 129}};
  for (const auto& w : writes) {
    ASSERT_EQ(Darvix_SetIOAssignMap(link, 1, static_cast<std::uint8_t>(w.terminal),
                                    static_cast<std::uint16_t>(w.function),
                                    static_cast<std::uint8_t>(w.level)),
              w.status == 0 ? 1 : kDriveRefused);
    EXPECT_EQ(LastStatus(), w.status) << w.terminal << ":" << w.function << ":" << w.level;
  }
  EXPECT_EQ(DriveOf(1).ioFunction[5], 23);
  EXPECT_EQ(DriveOf(1).ioFunction[20], 32);
  std::int32_t function = 0;
  std::uint8_t level = 0;
  // Terminal 26 is refused for reading as well as for writing.
  ASSERT_EQ(Darvix_GetIOAssignMap(link, 1, 26, function, level), kDriveRefused);
  EXPECT_EQ(LastStatus(), 129);
}

TEST_F(SimDriveTest, LiveIoFollowsInputsUserOutputsAndDriveState) {
  OpenManual();
  ASSERT_EQ(Darvix_SetIOAssignMap(link, 1, 0, 1, 1), 1);   // COMPARE active high: never on here
  ASSERT_EQ(Darvix_SetIOAssignMap(link, 1, 1, 15, 1), 1);  // OUTPUT0: User OUT0
  ASSERT_EQ(Darvix_SetIOAssignMap(link, 1, 2, 2, 1), 1);   // OUTPUT1: Inposition
  ASSERT_EQ(Darvix_SetIOAssignMap(link, 1, 3, 3, 1), 1);   // OUTPUT2: Alarm
  ASSERT_EQ(Darvix_SetIOOutput(link, 1, 15, 1), 1);
  EXPECT_EQ(LastStatus(), 0);
  // The console command sets input 4 of drive 1, which appears as bit 4 of inputs.
  EXPECT_EQ(Bus().Console("input 1 4 1"), "ok");
  std::uint32_t inputs = 0, outputs = 0;
  std::int32_t alarm = -1;
  ASSERT_EQ(Darvix_GetIO(link, 1, inputs, outputs, alarm), 1);
  EXPECT_EQ(inputs, 1u << 4);
  // Only OUTPUT0 is on, from User OUT0. Inposition waits for the servo, and no alarm is raised
  // yet.
  EXPECT_EQ(outputs, 1u << 1);
  EXPECT_EQ(alarm, 0);

  ServoOn(1);
  ASSERT_EQ(Darvix_GetIO(link, 1, inputs, outputs, alarm), 1);
  // With the servo on, OUTPUT1 follows Inposition and bit 2 lights.
  EXPECT_EQ(outputs, (1u << 1) | (1u << 2));

  EXPECT_EQ(Bus().Console("alarm 1 7"), "ok");
  ASSERT_EQ(Darvix_GetIO(link, 1, inputs, outputs, alarm), 1);
  // Alarm 7 drops the servo, so the Inposition output goes out while the Alarm output on bit 3
  // lights.
  EXPECT_EQ(outputs, (1u << 1) | (1u << 3));
  EXPECT_EQ(alarm, 7);

  // Output 14, output 24 and a state of 2 are each refused with the same status.
  for (const auto& [output, state] : {std::pair{14, 1}, std::pair{24, 1}, std::pair{15, 2}}) {
    ASSERT_EQ(Darvix_SetIOOutput(link, 1, static_cast<std::uint8_t>(output),
                                 static_cast<std::uint8_t>(state)),
              kDriveRefused);
    EXPECT_EQ(LastStatus(), 129) << output << "," << state;
  }
}

TEST_F(SimDriveTest, ServoAndAlarmRules) {
  OpenManual();
  ServoOn(1);
  EXPECT_TRUE(Poll(1).Has(status::ServoOn));
  EXPECT_TRUE(Poll(1).Has(status::Inposition));
  ASSERT_EQ(Darvix_ServoAlarmReset(link, 1), kDriveRefused);
  EXPECT_EQ(LastStatus(), 132);  // not with the servo on

  ASSERT_EQ(Darvix_MoveVelocity(link, 1, 1, 3000), 1);
  // The alarm is raised mid-jog. It turns the servo off and stops the motion, and the Error bit
  // shows.
  EXPECT_TRUE(Bus().RaiseAlarm(1, 4));
  Status s = Poll(1);
  EXPECT_EQ(s.alarm, 4);
  EXPECT_TRUE(s.Has(status::Error));
  EXPECT_FALSE(s.Has(status::ServoOn));
  EXPECT_FALSE(s.Has(status::Motioning));
  ASSERT_EQ(Darvix_ServoEnable(link, 1, 1), kDriveRefused);
  // The servo cannot be enabled while the alarm stands. After the reset it can be enabled again.
  EXPECT_EQ(LastStatus(), 133);
  ASSERT_EQ(Darvix_ServoAlarmReset(link, 1), 1);
  EXPECT_EQ(LastStatus(), 0);
  s = Poll(1);
  EXPECT_EQ(s.alarm, 0);
  EXPECT_FALSE(s.Has(status::Error));
  ServoOn(1);
  // Servo enable accepts only the values used elsewhere in this file, 0 and 1, so 2 is refused.
  ASSERT_EQ(Darvix_ServoEnable(link, 1, 2), kDriveRefused);
  EXPECT_EQ(LastStatus(), 129);
}

TEST_F(SimDriveTest, AbsoluteMoveReachesItsTargetThenShowsInposition) {
  OpenManual();
  ServoOn(1);
  ASSERT_EQ(Darvix_MoveSingleAxisAbsPos(link, 1, 20000, 10000), 1);
  ASSERT_EQ(LastStatus(), 0);
  Status s = Poll(1);
  EXPECT_TRUE(s.Has(status::Motioning));
  EXPECT_FALSE(s.Has(status::Inposition));
  const auto seen = RunUntilIdle(1);
  bool accel = false, constant = false, decel = false;
  for (const Status& p : seen) {
    accel |= p.Has(status::MotionAccel);
    // Constant counts only at the full 10000 pps, so a constant-flagged poll at a lower speed
    // would not satisfy the check.
    constant |= p.Has(status::MotionConstant) && p.velocity == 10000;
    decel |= p.Has(status::MotionDecel);
  }
  // Every phase of the trapezoid must appear at least once during the move.
  EXPECT_TRUE(accel && constant && decel);
  s = seen.back();
  EXPECT_EQ(s.commandPos, 20000);
  EXPECT_EQ(s.actualPos, 20000);
  EXPECT_EQ(s.velocity, 0);
  EXPECT_TRUE(s.Has(status::Inposition));
  // 20000 pulses at 10000 pps with 100 ms ramps take about 2.1 s.
  EXPECT_NEAR(static_cast<double>(seen.size()) * 10, 2100, 60);
}

TEST_F(SimDriveTest, MotionRefusals) {
  OpenManual();
  ASSERT_EQ(Darvix_MoveSingleAxisIncPos(link, 1, 100, 1000), kDriveRefused);
  EXPECT_EQ(LastStatus(), 131);  // servo off
  ServoOn(1);
  const struct {
    std::uint8_t command;
    std::vector<std::uint8_t> payload;
    int status;
  } refusals[] = {
      {49, {0x10, 0, 0, 0, 0, 0, 0, 0, 1}, 129},       // speed 0
      {51, {2, 0xE8, 3, 0, 0}, 129},                   // direction 2
      {51, {1, 0x21, 0xA1, 0x07, 0}, 129},             // 500001 pps, above the maximum speed
      {16, {}, 130},                                   // payload of the wrong length
      {20, {}, 128},                                   // no such command
  };
  for (const auto& r : refusals) {
    std::uint8_t request[kRequestBufferSize] = {};
    std::copy(r.payload.begin(), r.payload.end(), request);
    // Transact sends the hand-built payload with a wait limit of 500. This reaches refusals that
    // the typed Darvix calls cannot send. The rest of the buffer stays zero.
    const int result = link.Transact(1, r.command, request, r.payload.size(), 500).result;
    ASSERT_EQ(result, IsRefusalCode(LastStatus()) ? kDriveRefused : 1);
    EXPECT_EQ(LastStatus(), r.status) << int(r.command);
  }
  // A valid move is accepted, and while it runs the other motion commands and ClearPosition are
  // refused.
  ASSERT_EQ(Darvix_MoveSingleAxisIncPos(link, 1, 5000, 1000), 1);
  EXPECT_EQ(LastStatus(), 0);
  ASSERT_EQ(Darvix_MoveSingleAxisAbsPos(link, 1, 0, 1000), kDriveRefused);
  EXPECT_EQ(LastStatus(), 131);  // already moving
  ASSERT_EQ(Darvix_ClearPosition(link, 1), kDriveRefused);
  EXPECT_EQ(LastStatus(), 131);
  ASSERT_EQ(Darvix_MoveOriginSingleAxis(link, 1), kDriveRefused);
  EXPECT_EQ(LastStatus(), 131);
}

TEST_F(SimDriveTest, JogWithSlowAndQuickStop) {
  OpenManual();
  ServoOn(1);
  ASSERT_EQ(Darvix_MoveVelocity(link, 1, 0, 20000), 1);
  Bus().AdvanceClock(500);
  Status s = Poll(1);
  // Direction 0 gives a negative velocity, so MotionCw stays clear.
  EXPECT_EQ(s.velocity, -20000);
  EXPECT_TRUE(s.Has(status::MotionConstant));
  EXPECT_FALSE(s.Has(status::MotionCw));
  ASSERT_EQ(Darvix_SlowStop(link, 1), 1);
  // 20 ms after SlowStop the drive is already decelerating, with the SlowStop bit set.
  Bus().AdvanceClock(20);
  s = Poll(1);
  EXPECT_TRUE(s.Has(status::SlowStop));
  EXPECT_TRUE(s.Has(status::MotionDecel));
  RunUntilIdle(1);
  s = Poll(1);
  EXPECT_EQ(s.velocity, 0);
  EXPECT_TRUE(s.Has(status::Inposition));
  EXPECT_LT(s.actualPos, -8000);

  ASSERT_EQ(Darvix_MoveVelocity(link, 1, 1, 20000), 1);
  Bus().AdvanceClock(300);
  // QuickStop takes effect at once: the next poll, with no clock advance, shows no motion and zero
  // velocity.
  ASSERT_EQ(Darvix_QuickStop(link, 1), 1);
  s = Poll(1);
  EXPECT_FALSE(s.Has(status::Motioning));
  EXPECT_EQ(s.velocity, 0);
}

TEST_F(SimDriveTest, ActualPositionLagsWhileTheSpeedChanges) {
  OpenManual();
  ServoOn(1);
  ASSERT_EQ(Darvix_MoveSingleAxisAbsPos(link, 1, 20000, 10000), 1);
  Bus().AdvanceClock(50);
  Status s = Poll(1);
  ASSERT_TRUE(s.Has(status::MotionAccel));
  // During acceleration the actual position trails the command, and posError is their difference.
  EXPECT_GT(s.posError, 0);
  EXPECT_EQ(s.posError, s.commandPos - s.actualPos);
  Bus().AdvanceClock(500);
  s = Poll(1);
  ASSERT_TRUE(s.Has(status::MotionConstant));
  // At constant speed the lag has closed, so posError is 0.
  EXPECT_EQ(s.posError, 0);
  EXPECT_EQ(s.actualPos, s.commandPos);
  s = RunUntilIdle(1).back();
  EXPECT_EQ(s.posError, 0);
  EXPECT_EQ(s.actualPos, 20000);
}

TEST_F(SimDriveTest, EmergencyStopShowsUntilServoOnOrAlarmReset) {
  OpenManual();
  ServoOn(1);
  ASSERT_EQ(Darvix_MoveVelocity(link, 1, 1, 20000), 1);
  Bus().AdvanceClock(100);
  ASSERT_EQ(Darvix_QuickStop(link, 1), 1);
  // The emergency-stop bit stays after the axis has stopped. Turning the servo on again clears it.
  Bus().AdvanceClock(1000);
  Status s = Poll(1);
  EXPECT_TRUE(s.Has(status::EmgStop));
  EXPECT_FALSE(s.Has(status::Motioning));
  ServoOn(1);
  EXPECT_FALSE(Poll(1).Has(status::EmgStop));

  ASSERT_EQ(Darvix_QuickStop(link, 1), 1);
  ASSERT_EQ(Darvix_ServoEnable(link, 1, 0), 1);
  // Turning the servo off keeps the emergency stop showing. Only an alarm reset clears it here.
  EXPECT_TRUE(Poll(1).Has(status::EmgStop));
  ASSERT_EQ(Darvix_ServoAlarmReset(link, 1), 1);
  EXPECT_EQ(LastStatus(), 0);
  EXPECT_FALSE(Poll(1).Has(status::EmgStop));
}

TEST_F(SimDriveTest, RefusedMovesLeaveTheStatusAsItWas) {
  OpenManual();
  ServoOn(1);
  ASSERT_EQ(Darvix_MoveSingleAxisIncPos(link, 1, 300, 1000), 1);
  RunUntilIdle(1);
  ASSERT_EQ(Darvix_ServoEnable(link, 1, 0), 1);
  // Drive 1 has its servo off and drive 2 has an alarm. Both refuse every motion command with the
  // same status.
  Bus().RaiseAlarm(2, 2);
  for (int id : {1, 2}) {
    const Status before = Poll(id);
    ASSERT_EQ(Darvix_MoveSingleAxisIncPos(link, static_cast<std::uint8_t>(id), 100, 1000), kDriveRefused);
    EXPECT_EQ(LastStatus(), 131) << id;
    ASSERT_EQ(Darvix_MoveVelocity(link, static_cast<std::uint8_t>(id), 1, 1000), kDriveRefused);
    EXPECT_EQ(LastStatus(), 131) << id;
    ASSERT_EQ(Darvix_MoveOriginSingleAxis(link, static_cast<std::uint8_t>(id)), kDriveRefused);
    EXPECT_EQ(LastStatus(), 131) << id;
    Bus().AdvanceClock(100);
    const Status after = Poll(id);
    // 100 ms after the refusals the status word and position are exactly as before, so nothing
    // started.
    EXPECT_EQ(after.word, before.word) << id;
    EXPECT_EQ(after.actualPos, before.actualPos) << id;
    EXPECT_EQ(after.velocity, 0) << id;
  }
}

TEST_F(SimDriveTest, SoftwareLimitsStopTheAxis) {
  OpenManual();
  // The software limits are +1500 and -700.
  ASSERT_EQ(Darvix_SetParameter(link, 1, 12, 1500), 1);
  ASSERT_EQ(Darvix_SetParameter(link, 1, 13, -700), 1);
  ServoOn(1);
  ASSERT_EQ(Darvix_MoveSingleAxisAbsPos(link, 1, 5000, 4000), 1);
  RunUntilIdle(1);
  Status s = Poll(1);
  // A move to 5000 ends at the plus limit instead, with SwPlusLimit set.
  EXPECT_EQ(s.actualPos, 1500);
  EXPECT_TRUE(s.Has(status::SwPlusLimit));
  ASSERT_EQ(Darvix_MoveVelocity(link, 1, 0, 4000), 1);
  RunUntilIdle(1);
  s = Poll(1);
  EXPECT_EQ(s.actualPos, -700);
  EXPECT_TRUE(s.Has(status::SwMinusLimit));
  // The negative jog stops at -700, and reaching the minus limit clears the plus-limit bit.
  EXPECT_FALSE(s.Has(status::SwPlusLimit));
}

TEST_F(SimDriveTest, OriginSearchAndClearPosition) {
  OpenManual();
  ASSERT_EQ(Darvix_SetParameter(link, 1, 23, 250), 1);
  ServoOn(1);
  ASSERT_EQ(Darvix_MoveOriginSingleAxis(link, 1), 1);
  EXPECT_EQ(LastStatus(), 0);
  Bus().AdvanceClock(10);
  Status s = Poll(1);
  EXPECT_TRUE(s.Has(status::OrgReturning));
  EXPECT_FALSE(s.Has(status::OrgRetOk));
  RunUntilIdle(1);
  s = Poll(1);
  EXPECT_TRUE(s.Has(status::OrgRetOk));
  EXPECT_TRUE(s.Has(status::OriginSensor));
  EXPECT_FALSE(s.Has(status::OrgReturning));
  // After the origin search the position is the 250 stored in parameter 23.
  EXPECT_EQ(s.actualPos, 250);

  ASSERT_EQ(Darvix_MoveSingleAxisIncPos(link, 1, 1000, 5000), 1);
  RunUntilIdle(1);
  // An incremental move of 1000 from 250 ends at 1250.
  EXPECT_EQ(Poll(1).actualPos, 1250);
  ASSERT_EQ(Darvix_ClearPosition(link, 1), 1);
  EXPECT_EQ(LastStatus(), 0);
  // ClearPosition zeroes the position only once the axis is at rest.
  EXPECT_EQ(Poll(1).actualPos, 0);
}

// Table items as the tool builds them.
std::array<std::uint8_t, 64> Item(std::uint16_t command, std::int32_t pos, std::uint16_t jump,
                                  std::uint16_t delay = 0, std::uint16_t loops = 0,
                                  std::uint16_t loopJump = 0xFFFF) {
  // The 64-byte item is little-endian. The position is at 0, the command at 16, the delay at 18,
  // the jump at 22, the loop count at 30 and the loop jump at 32. The other fixed values are
  // copied as they stand.
  std::array<std::uint8_t, 64> b{};
  const auto put16 = [&](int at, std::uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
  };
  const auto put32 = [&](int at, std::int32_t v) {
    // The cast to unsigned makes the shifts defined for negative positions. For example, -300 is
    // stored as D4 FE FF FF.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
  };
  put32(0, pos);
  put32(4, 100);
  put32(8, 5000);
  put16(12, 50);
  put16(14, 50);
  put16(16, command);
  put16(18, delay);
  put16(22, jump);
  for (int at : {24, 26, 28}) put16(at, 0xFFFF);
  put16(30, loops);
  put16(32, loopJump);
  put16(36, 0xFFFF);
  b[58] = 0xBB;  // bytes the tool does not interpret travel unchanged, stuffed or not
  b[59] = 0xBB;
  return b;
}

TEST_F(SimDriveTest, TableItemsMapAndRefusals) {
  Open();
  const auto item = Item(1, 0xBB, 0xFFFF);
  ASSERT_EQ(Darvix_SetPosTableItem(link, 1, 187, item.data()), 1);
  ASSERT_EQ(Darvix_SetPosTableItem(link, 1, 2, item.data()), 1);
  EXPECT_EQ(LastStatus(), 0);
  std::array<std::uint8_t, 64> back{};
  ASSERT_EQ(Darvix_GetPosTableItem(link, 1, 187, back.data()), 1);
  // The item read back equals the bytes written, including the uninterpreted ones.
  EXPECT_EQ(back, item);
  std::uint8_t flags[kPosTableItems] = {};
  ASSERT_EQ(Darvix_GetPosTableMap(link, 1, flags), 1);
  // Only items 2 and 187 are flagged as written in the map.
  for (std::size_t i = 0; i < kPosTableItems; ++i) EXPECT_EQ(flags[i], (i == 2 || i == 187) ? 1 : 0) << i;

  // An item written without a command is deleted.
  const auto none = Item(0xFFFF, 0, 0xFFFF);
  ASSERT_EQ(Darvix_SetPosTableItem(link, 1, 2, none.data()), 1);
  const struct {
    std::uint8_t command;
    std::uint16_t item;
    int status;
  } refusals[] = {{19, 2, 137}, {19, 256, 129}, {34, 256, 129}, {68, 3, 137}, {68, 256, 129}};
  for (const auto& r : refusals) {
    std::uint8_t request[kRequestBufferSize] = {};
    request[0] = r.item & 0xFF;
    request[1] = r.item >> 8;
    std::memcpy(request + 2, item.data(), 64);
    // Command 19 takes only the two-byte item number, 34 takes it plus the 64 item bytes, and 68
    // takes it plus one byte, set to 1 below.
    const std::size_t length = r.command == 19 ? 2 : (r.command == 34 ? 66 : 3);
    if (r.command == 68) request[2] = 1;
    const int result = link.Transact(1, r.command, request, length, 500).result;
    ASSERT_EQ(result, IsRefusalCode(LastStatus()) ? kDriveRefused : 1);
    EXPECT_EQ(LastStatus(), r.status) << int(r.command) << " item " << r.item;
  }
  ASSERT_EQ(Darvix_RunPosTableItem(link, 1, 187, 1), kDriveRefused);
  EXPECT_EQ(LastStatus(), 131);  // servo off
  ServoOn(1);
  // Run mode 2 is refused, while 0 and 1 are used in the next test.
  ASSERT_EQ(Darvix_RunPosTableItem(link, 1, 187, 2), kDriveRefused);
  EXPECT_EQ(LastStatus(), 129);
}

TEST_F(SimDriveTest, TableRunReportsItsRunningItems) {
  OpenManual();
  // 0: to 1000, then 5; 5: 500 further, wait 200 ms, then 6; 6: back 300, loop to 6 twice more.
  const auto a = Item(1, 1000, 5);
  const auto b = Item(0, 500, 0xFFFF, 200);
  const auto c = Item(0, -300, 0xFFFF, 0, 2, 6);
  ASSERT_EQ(Darvix_SetPosTableItem(link, 1, 0, a.data()), 1);
  ASSERT_EQ(Darvix_SetPosTableItem(link, 1, 5, b.data()), 1);
  ASSERT_EQ(Darvix_SetPosTableItem(link, 1, 6, c.data()), 1);
  ServoOn(1);
  ASSERT_EQ(Darvix_RunPosTableItem(link, 1, 0, 1), 1);
  ASSERT_EQ(LastStatus(), 0);
  std::vector<std::uint32_t> items;
  // Steps of 5 ms catch each item. Consecutive equal polls collapse, so the list shows the order
  // the items ran in.
  for (const Status& s : RunUntilIdle(1, 5))
    if (items.empty() || items.back() != s.item) items.push_back(s.item);
  EXPECT_EQ(items, (std::vector<std::uint32_t>{0, 5, 6, 0xFFFF}));
  // Item 6 runs once and then loops twice more: 1000 + 500 - 3 × 300 = 600.
  EXPECT_EQ(Poll(1).actualPos, 1000 + 500 - 3 * 300);

  // Mode 0 runs the one item only.
  ASSERT_EQ(Darvix_RunPosTableItem(link, 1, 5, 0), 1);
  EXPECT_EQ(Poll(1).item, 5u);
  RunUntilIdle(1, 5);
  // Mode 0 runs item 5 alone and does not follow its jump: 600 + 500 = 1100.
  EXPECT_EQ(Poll(1).actualPos, 600 + 500);
}

TEST_F(SimDriveTest, LinearMovePairFinishesTogether) {
  OpenManual();
  ServoOn(1);
  ServoOn(2);
  ASSERT_EQ(Darvix_StartLinearMove(link, 1), kDriveRefused);
  // Starting before a move is loaded is refused.
  EXPECT_EQ(LastStatus(), 131);  // nothing loaded
  ASSERT_EQ(Darvix_SetLinearMove(link, 1, 8000, 4000, 8000, 200, 200), 1);
  ASSERT_EQ(Darvix_SetLinearMove(link, 2, -2000, 4000, 8000, 200, 200), 1);
  ASSERT_EQ(Darvix_StartLinearMove(link, 1), 1);
  ASSERT_EQ(Darvix_StartLinearMove(link, 2), 1);
  EXPECT_EQ(LastStatus(), 0);
  int doneFirst = -1, doneSecond = -1;
  // Each step is 2 ms, so t counts steps. The loop ends when both drives show Inposition or after
  // 8 s.
  for (int t = 1; t <= 4000 && (doneFirst < 0 || doneSecond < 0); ++t) {
    Bus().AdvanceClock(2);
    if (doneFirst < 0 && (DriveOf(1).statusWord & status::Inposition)) doneFirst = t;
    if (doneSecond < 0 && (DriveOf(2).statusWord & status::Inposition)) doneSecond = t;
  }
  EXPECT_EQ(DriveOf(1).actualPos, 8000);
  EXPECT_EQ(DriveOf(2).actualPos, -2000);
  // More than 900 steps is more than 1.8 s.
  EXPECT_GT(doneFirst, 900);  // about 2.2 s
  // 5 steps of 2 ms make the 10 ms tolerance.
  EXPECT_LE(std::abs(doneFirst - doneSecond), 5);  // within 10 ms of each other

  ASSERT_EQ(Darvix_SetLinearMove(link, 1, 1000, 4000, 500, 100, 100), kDriveRefused);
  EXPECT_EQ(LastStatus(), 129);  // the reference is the longer of the two moves
  ASSERT_EQ(Darvix_SetLinearMove(link, 1, -1000, 4000, 1000, 100, 100), 1);
  ASSERT_EQ(Darvix_StartLinearMove(link, 1), 1);
  Bus().AdvanceClock(100);
  ASSERT_EQ(Darvix_StopLinearMove(link, 1), 1);
  // Stopping 100 ms after the start leaves the axis near its 8000 start, well short of -1000.
  RunUntilIdle(1);
  EXPECT_GT(Poll(1).actualPos, 7000);
}

TEST_F(SimDriveTest, DriveBootLoaderDownloadGivesAMatchingChecksum) {
  SimOptions options;
  // Drive 3 has no boot loader, so it answers the check with 0xFF and refuses the erase.
  options.noBootloader = {3};
  Open(options);
  std::vector<std::uint32_t> image(25);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = 0xBBBBBBBBu ^ static_cast<std::uint32_t>(i * 0x01010101u);
    // The expected sum is plain uint32_t addition and wraps modulo 2^32, as the drive's checksum
    // must.
    sum += image[i];
  }
  std::int32_t major = 0, minor = 0;
  ASSERT_EQ(Darvix_BootModeCheck(link, 1, major, minor), 1);
  EXPECT_NE(major, 0);
  EXPECT_NE(major, 0xFF);
  ASSERT_EQ(Darvix_EraseFlash(link, 1), 1);
  for (std::size_t first = 0; first < image.size(); first += 10) {
    // Blocks of at most 10 words go out as 10, 10 and then 5 words.
    const int count = static_cast<int>(std::min<std::size_t>(10, image.size() - first));
    ASSERT_EQ(Darvix_WriteFlashBlock(link, 1, image.data() + first, count), 1);
    EXPECT_EQ(LastStatus(), 0);
  }
  std::uint32_t checksum = 0;
  ASSERT_EQ(Darvix_GetFlashChecksum(link, 1, 25, sum, checksum), 1);
  EXPECT_EQ(checksum, sum);
  EXPECT_EQ(DriveOf(1).flash, image);
  // A checksum over only the first 20 words must not match the sum of all 25.
  ASSERT_EQ(Darvix_GetFlashChecksum(link, 1, 20, sum, checksum), 1);
  EXPECT_NE(checksum, sum);

  ASSERT_EQ(Darvix_BootModeCheck(link, 3, major, minor), 1);
  EXPECT_EQ(major, 0xFF);
  ASSERT_EQ(Darvix_EraseFlash(link, 3), kDriveRefused);
  EXPECT_EQ(LastStatus(), 128);
}

}  // namespace
}  // namespace velmora::sim::testing
