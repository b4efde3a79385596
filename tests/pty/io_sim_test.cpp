// The I/O read and send-all against the simulated drives, and what the simulator does with
// its I/O assignment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drive/DriveOps.h"
#include "core/io/IoReadSweep.h"
#include "core/io/IoSendSweep.h"
#include "core/io/IoTables.h"
#include "core/link/DriveError.h"
#include "core/params/DriveSettings.h"
#include "tests/pty/sim_fixture.h"

namespace velmora {
namespace {

using sim::testing::SimFixture;

// Command codes as the simulator logs them in SimRequest::command; RequestsOf uses them to pick
// the I/O assignment reads and writes out of the bus's request log.
constexpr int kGetIOAssignMap = 17;
constexpr int kSetIOAssignMap = 33;

// Sets only the drive ids; every other simulator option keeps its default.
sim::SimOptions DrivesAt(std::vector<int> ids) {
  sim::SimOptions options;
  options.drives = std::move(ids);
  return options;
}

// Keeps the log's order, so the tests can index the result by terminal: entry t is the request for
// terminal t when the sweep goes in terminal order.
std::vector<sim::SimRequest> RequestsOf(const sim::SimBus& bus, int command) {
  std::vector<sim::SimRequest> found;
  for (const sim::SimRequest& r : bus.Requests())
    if (r.command == command) found.push_back(r);
  return found;
}

// A distinct, valid function for each terminal 0 ... 25.
int FunctionFor(int terminal) { return terminal < 12 ? (terminal * 5 + 3) % 24 : (terminal * 7) % 33; }

// Tests that drive IoReadSweep and IoSendSweep against the simulator, one tick at a time, and then
// check the bus's request log and the simulated drive.
class IoOnSim : public SimFixture {
 protected:
  // A template because the read and send sweeps are separate types; each Tick does one terminal's
  // request.
  template <typename Sweep>
  static void RunToEnd(Sweep& sweep) {
    while (!sweep.Finished()) sweep.Tick();
  }
  // Writes all 26 terminals, 0 to 25, with FunctionFor(t) and level t % 2, so neighbouring
  // terminals differ in level. Each write must return 1, or the test stops at that terminal.
  void AssignAll(int id) {
    for (int t = 0; t < 26; ++t)
      ASSERT_EQ(Darvix_SetIOAssignMap(link, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(t),
                                      static_cast<std::uint16_t>(FunctionFor(t)),
                                      static_cast<std::uint8_t>(t % 2)),
                1);
  }
  // The default terminal rows that ApplyDefaultAssignment copies into a drive's record.
  IoTerminalRowSet m_rows = DefaultIoTerminalRows();
  // Indexed by drive id and zero-initialised; each sweep writes only the record it is given.
  DriveSettingsTable settings{};
};

TEST_F(IoOnSim, FullReadStores26PairsInTerminalOrder) {
  Open(DrivesAt({1, 2}));
  AssignAll(2);
  // Empties the log so that it holds only the sweep's own requests.
  Bus().ClearRequests();
  IoReadSweep sweep(link, 2, settings[2]);
  int ticks = 0;
  while (!sweep.Finished()) {
    sweep.Tick();
    ++ticks;
    // Progress stays at 100 on every tick of a full read, not only at the end.
    EXPECT_EQ(sweep.Progress(), 100);
  }
  EXPECT_EQ(ticks, 26);
  EXPECT_EQ(sweep.GetState(), StepMachine::State::Done);
  const auto requests = RequestsOf(Bus(), kGetIOAssignMap);
  ASSERT_EQ(requests.size(), 26u);
  // A read request carries just one byte, the terminal number.
  for (int t = 0; t < 26; ++t) EXPECT_EQ(requests[t].payload, std::vector<std::uint8_t>{static_cast<std::uint8_t>(t)});
  const DriveSettingsRecord& record = settings[2];
  // Terminals 0 to 11 land in the output arrays at the same index. Terminals 12 to 25 land in the
  // input arrays at t - 12; for example, terminal 14 goes to inputFunction[2].
  for (int t = 0; t < 12; ++t) {
    EXPECT_EQ(record.outputFunction[t], FunctionFor(t)) << t;
    EXPECT_EQ(record.outputLevel[t], t % 2) << t;
  }
  for (int t = 12; t < 26; ++t) {
    EXPECT_EQ(record.inputFunction[t - 12], FunctionFor(t)) << t;
    EXPECT_EQ(record.inputLevel[t - 12], t % 2) << t;
  }
}

TEST_F(IoOnSim, DriveThatStopsAnsweringAtTerminal14) {
  Open(DrivesAt({1}));
  AssignAll(1);
  // 99 marks the input entries that the sweep has not overwritten, so the checks below can tell
  // which reads reached the store.
  for (int k = 0; k < 14; ++k) settings[1].inputFunction[k] = 99;
  IoReadSweep sweep(link, 1, settings[1]);
  while (sweep.NextTerminal() < 14 && !sweep.Finished()) sweep.Tick();
  ASSERT_TRUE(Bus().Unplug(1));
  // The lost replies then time out quickly instead of holding the test for the normal wait.
  ShortWaits();
  RunToEnd(sweep);
  EXPECT_EQ(sweep.GetState(), StepMachine::State::Failed);
  EXPECT_EQ(sweep.LastResult(), 0);
  EXPECT_EQ(sweep.Message().rfind(DriveErrorMessage(160), 0), 0u) << sweep.Message();
  EXPECT_NE(sweep.Message().find("\n드라이버 ID 번호: 1,a0 ["), std::string::npos);
  // Everything read before the loss stays in the store: the 12 outputs and terminals 12 and 13.
  // Entries 2 to 13 still hold 99, so the failed read wrote nothing.
  for (int t = 0; t < 12; ++t) EXPECT_EQ(settings[1].outputFunction[t], FunctionFor(t));
  EXPECT_EQ(settings[1].inputFunction[0], FunctionFor(12));
  EXPECT_EQ(settings[1].inputFunction[1], FunctionFor(13));
  for (int k = 2; k < 14; ++k) EXPECT_EQ(settings[1].inputFunction[k], 99) << k;
}

TEST_F(IoOnSim, SendAllSends24TerminalsInOrderFromTheStore) {
  Open(DrivesAt({1, 4}));
  // Fills the record from the default rows; the lines below then change single entries.
  ApplyDefaultAssignment(m_rows, settings[4]);
  // Entries 10 and 11 are not rows of the table but are sent from the store.
  settings[4].outputFunction[10] = 18;
  settings[4].outputLevel[10] = 1;
  settings[4].outputFunction[11] = 20;
  // Input entry 7 is terminal 12 + 7 = 19, which is why the drive is checked at ioFunction[19]
  // below.
  settings[4].inputFunction[7] = 27;
  settings[4].inputLevel[7] = 1;
  Bus().ClearRequests();
  IoSendSweep sweep(link, 4, settings[4]);
  int ticks = 0;
  while (!sweep.Finished()) {
    sweep.Tick();
    ++ticks;
  }
  // The send covers 24 terminals, one per tick, where the read covers 26.
  EXPECT_EQ(ticks, 24);
  EXPECT_EQ(sweep.GetState(), StepMachine::State::Done);
  EXPECT_EQ(sweep.Message(), "전송되었습니다.");
  const auto requests = RequestsOf(Bus(), kSetIOAssignMap);
  ASSERT_EQ(requests.size(), 24u);
  for (int t = 0; t < 24; ++t) {
    const TerminalAssignment pair = StoredAssignment(settings[4], t);
    // A send payload is the terminal, the function as one byte, a zero byte, and the level.
    const std::vector<std::uint8_t> payload = {static_cast<std::uint8_t>(t),
                                               static_cast<std::uint8_t>(pair.function), 0,
                                               static_cast<std::uint8_t>(pair.level)};
    EXPECT_EQ(requests[t].payload, payload) << t;
    EXPECT_EQ(requests[t].driveId, 4);
  }
  const auto drive = DriveOf(4);
  EXPECT_EQ(drive.ioFunction[10], 18);
  EXPECT_EQ(drive.ioLevel[10], 1);
  EXPECT_EQ(drive.ioFunction[11], 20);
  // Terminal 12 is not set above, so its 1 comes from the default assignment.
  EXPECT_EQ(drive.ioFunction[12], 1);
  EXPECT_EQ(drive.ioFunction[19], 27);
  EXPECT_EQ(drive.ioLevel[19], 1);
  EXPECT_EQ(drive.romIoFunction[19], 0) << "the send does not store in ROM";
}

TEST_F(IoOnSim, SendAllEndsAtTheFirstUnansweredTerminal) {
  Open(DrivesAt({1}));
  IoSendSweep sweep(link, 1, settings[1]);
  // Sends terminals 0 to 4. The next tick is for terminal 5, after the drive is gone.
  for (int t = 0; t < 5; ++t) sweep.Tick();
  ASSERT_TRUE(Bus().Unplug(1));
  ShortWaits();
  sweep.Tick();
  EXPECT_EQ(sweep.GetState(), StepMachine::State::Failed);
  EXPECT_EQ(sweep.LastResult(), 0);
  EXPECT_EQ(sweep.FirstFailedTerminal(), 5);
  const std::size_t sent = RequestsOf(Bus(), kSetIOAssignMap).size();
  // A tick after the failure must add no request to the log.
  sweep.Tick();
  EXPECT_EQ(RequestsOf(Bus(), kSetIOAssignMap).size(), sent) << "a finished send sends nothing";
}

TEST_F(IoOnSim, SendAllNeverAnnouncesATerminalWhoseReplyFailedItsCrc) {
  Open(DrivesAt({1}));
  IoSendSweep sweep(link, 1, settings[1]);
  for (int t = 0; t < 3; ++t) sweep.Tick();
  // Only terminal 3's exchange is damaged. The sweep carries on to the end, but it keeps the first
  // failed terminal and reports the CRC result, -1.
  Bus().CorruptNext(2);  // the request and its one resend
  RunToEnd(sweep);
  EXPECT_EQ(sweep.NextTerminal(), 24) << "the rest is still sent";
  EXPECT_EQ(sweep.GetState(), StepMachine::State::Failed);
  EXPECT_EQ(sweep.FirstFailedTerminal(), 3);
  EXPECT_EQ(sweep.LastResult(), -1);
  EXPECT_EQ(sweep.Message(), "CRC에러");
}

TEST_F(IoOnSim, SendAllReportsARefusedTerminalWithItsCode) {
  Open(DrivesAt({1}));
  // The refusal is reported for terminal 3 with the drive's code, and the remaining terminals are
  // still sent, as NextTerminal reaching 24 shows.
  settings[1].outputFunction[3] = 30;  // no output function: the drive refuses it
  IoSendSweep sweep(link, 1, settings[1]);
  RunToEnd(sweep);
  EXPECT_EQ(sweep.NextTerminal(), 24);
  EXPECT_EQ(sweep.GetState(), StepMachine::State::Failed);
  EXPECT_EQ(sweep.FirstFailedTerminal(), 3);
  EXPECT_EQ(sweep.Message(), DriveErrorMessage(129));
}

// ---- What the simulated drive does with its assignment ----

class SimIo : public SimFixture {
 protected:
  // Assigns a terminal on drive 1 and requires both a written reply and a zero status from the
  // drive.
  void Assign(int terminal, int function, int level) {
    ASSERT_EQ(Darvix_SetIOAssignMap(link, 1, static_cast<std::uint8_t>(terminal),
                                    static_cast<std::uint16_t>(function),
                                    static_cast<std::uint8_t>(level)),
              1);
    ASSERT_EQ(LastStatus(), 0);
  }
  // Sets console input n of drive 1 on or off. The simulator's console answers "ok" when it
  // accepts the command.
  void Input(int n, int on) {
    ASSERT_EQ(Bus().Console("input 1 " + std::to_string(n) + " " + std::to_string(on)), "ok");
  }
  // Returns the output word from Darvix_GetIO; bit n is the state of terminal n.
  std::uint32_t Outputs() {
    std::uint32_t inputs = 0, outputs = 0;
    std::int32_t alarm = 0;
    EXPECT_EQ(Darvix_GetIO(link, 1, inputs, outputs, alarm), 1);
    return outputs;
  }
};

TEST_F(SimIo, OutputLevelsDecideTheTerminalState) {
  OpenManual(DrivesAt({1}));
  Assign(0, 0, 0);   // COMPARE unassigned: never driven
  Assign(4, 18, 1);  // OUTPUT3: User OUT3, active high
  Assign(5, 18, 0);  // OUTPUT4: User OUT3, active low
  // User OUT3 is off, so only the active-low terminal 5 is on, giving bit 5. After the output is
  // switched on, only the active-high terminal 4 is on. With both terminals active low, neither is
  // on and the word is 0.
  EXPECT_EQ(Outputs(), 1u << 5);
  ASSERT_EQ(Darvix_SetIOOutput(link, 1, 18, 1), 1);
  EXPECT_EQ(Outputs(), 1u << 4);
  Assign(4, 18, 0);
  EXPECT_EQ(Outputs(), 0u);
}

// Console input N is input row N: terminal 12 + N.
TEST_F(SimIo, InputFunctionsActAtTheirActiveLevel) {
  OpenManual(DrivesAt({1}));
  using namespace sim::status;
  Assign(15, 18, 1);  // INPUT0: Servo On
  Assign(16, 15, 0);  // INPUT1: Jog +, active low (so active at once, with the servo off)
  Assign(17, 22, 1);  // INPUT2: E-Stop
  Assign(18, 17, 1);  // INPUT3: Alarm Reset
  Assign(19, 4, 1);   // INPUT4: CLEAR POS
  // Row 3 (terminal 15) is Servo On; turning it on switches the servo on.
  EXPECT_EQ(DriveOf(1).velocity, 0);
  Input(3, 1);
  EXPECT_TRUE(DriveOf(1).servoOn);

  // Row 4 is the active-low Jog +, so on means released and off means pressed.
  Input(4, 1);  // Jog + released, then pressed
  Input(4, 0);
  // Advances the simulated clock so the jog has time to build up speed.
  Bus().AdvanceClock(200);
  EXPECT_GT(DriveOf(1).velocity, 0);
  // LIMIT + (row 0, active high by default) stops motion that way and shows its bit.
  Input(0, 1);
  Bus().AdvanceClock(20);
  EXPECT_EQ(DriveOf(1).velocity, 0);
  EXPECT_NE(DriveOf(1).statusWord & HwPlusLimit, 0u);
  Input(0, 0);
  Input(4, 1);
  EXPECT_EQ(DriveOf(1).statusWord & HwPlusLimit, 0u);
  ASSERT_GT(DriveOf(1).actualPos, 0);
  // Row 2 is terminal 14.
  Input(2, 1);  // ORIGIN is the origin sensor
  EXPECT_NE(DriveOf(1).statusWord & OriginSensor, 0u);
  Input(2, 0);

  // Row 7 is terminal 19, assigned CLEAR POS above.
  Input(7, 1);  // CLEAR POS
  EXPECT_EQ(DriveOf(1).actualPos, 0);

  // E-Stop stops at once and holds off a new jog while active.
  Input(4, 0);
  Bus().AdvanceClock(100);
  ASSERT_GT(DriveOf(1).velocity, 0);
  // Row 5 is terminal 17, the E-Stop.
  Input(5, 1);
  EXPECT_EQ(DriveOf(1).velocity, 0);
  EXPECT_NE(DriveOf(1).statusWord & EmgStop, 0u);
  // A fresh release and press of Jog + while the E-Stop is held leaves the velocity at 0.
  Input(4, 1);
  Input(4, 0);
  Bus().AdvanceClock(100);
  EXPECT_EQ(DriveOf(1).velocity, 0);
  Input(4, 1);
  Input(5, 0);

  // Alarm Reset clears an alarm once the servo is off; releasing Servo On turns it off.
  ASSERT_EQ(Bus().Console("alarm 1 7"), "ok");
  // Row 6 is terminal 18, Alarm Reset, acting on the alarm that the console set above.
  Input(6, 1);
  EXPECT_EQ(DriveOf(1).alarm, 0);
  Input(6, 0);
  // Servo On is released and pressed again, and the servo comes back on.
  Input(3, 0);
  Input(3, 1);
  EXPECT_TRUE(DriveOf(1).servoOn);
  Input(3, 0);
  EXPECT_FALSE(DriveOf(1).servoOn);
}

}  // namespace
}  // namespace velmora
