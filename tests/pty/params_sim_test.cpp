// Parameter sweeps and the parameter commands of velmora-cli against the simulated drives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/common/FileBytes.h"
#include "tests/pty/cli_run.h"
#include "core/drive/DriveOps.h"
#include "core/link/DriveError.h"
#include "core/params/DriveSettings.h"
#include "core/params/MotorParamSweep.h"
#include "core/params/ParamReadSweep.h"
#include "core/params/ParamWriteSweep.h"
#include "core/params/ParameterFile.h"
#include "tests/pty/sim_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using ::velmora::testing::Slurp;
using sim::testing::SimFixture;

// Builds simulator options in which only the listed drive ids answer on the bus. Every other
// option keeps its default value.
sim::SimOptions DrivesAt(std::vector<int> ids) {
  sim::SimOptions options;
  options.drives = std::move(ids);
  return options;
}

// Each test gets a link and bus opened by SimFixture and an empty DriveSettingsTable. A test
// therefore sees only the values that it or its sweep stored.
class ParamsOnSim : public SimFixture {
 protected:
  DriveSettingsTable settings{};

  // A sweep does one step for each Tick, so nothing is read or written unless this loop runs it.
  // The loop has no step bound, so a sweep that never reports Finished hangs the test.
  template <typename Sweep>
  static void RunToEnd(Sweep& sweep) {
    while (!sweep.Finished()) sweep.Tick();
  }
};

TEST_F(ParamsOnSim, FullReadMatchesTheDrive) {
  // The values differ from the defaults and are set on drive 2 directly. A sweep that left
  // defaults or stale contents in the table would then fail the comparison below.
  Open(DrivesAt({1, 2}));
  // Values that differ from the defaults, set on the drive first.
  ASSERT_EQ(Darvix_SetParameter(link, 2, 0, 7), 1);
  ASSERT_EQ(Darvix_SetParameter(link, 2, 3, 1234), 1);
  ASSERT_EQ(Darvix_SetParameter(link, 2, 13, -5000), 1);
  ASSERT_EQ(Darvix_SetParameter(link, 2, 28, 1), 1);

  // The sweep reads every parameter of drive 2 into the table, one parameter per step.
  ParamReadSweep sweep(link, 2, settings);
  RunToEnd(sweep);
  EXPECT_EQ(sweep.GetState(), ParamReadSweep::State::Done);
  EXPECT_EQ(sweep.readResult(), 1);
  EXPECT_EQ(sweep.Progress(), 100);
  // DriveOf snapshots the simulated drive after the sweep. The loop compares each parameter
  // number, and the streamed n names the one that differs.
  const auto drive = DriveOf(2);
  for (int n = 0; n < kParameterCount; ++n) {
    EXPECT_EQ(ReadParameterValue(settings, 2, n), drive.params[n]) << n;
  }
  EXPECT_EQ(ReadParameterValue(settings, 2, 3), 1234);
  // The speed limit follows parameter 0, which was set to 7 above. Elsewhere in this file the
  // limit is 50 times the pulses per revolution, for example 100000 for 2000 pulses.
  EXPECT_EQ(SpeedLimitFor(settings, 2), 200000);
}

TEST_F(ParamsOnSim, DriveThatStopsAnsweringAtParameter5) {
  Open(DrivesAt({1}));
  // Sentinel values sit at 5 and 6 in the table, so the test can show that a failed read stores
  // nothing.
  StoreParameterValue(settings, 1, 5, -55);
  StoreParameterValue(settings, 1, 6, -66);
  ParamReadSweep sweep(link, 1, settings);
  while (sweep.NextNumber() < 5 && !sweep.Finished()) sweep.Tick();
  // The loop ticks until the sweep's next number is 5. Parameters 0 to 4 are then read, and the
  // unplug meets exactly the read of parameter 5.
  ASSERT_EQ(sweep.NextNumber(), 5);
  ASSERT_TRUE(Bus().Unplug(1));
  // The unplugged drive stays silent, so each remaining request costs a full wait. Shortened waits
  // keep that time small while the history keeps the nominal limit.
  ShortWaits();
  RunToEnd(sweep);

  // Silence is a timeout, not a refusal, so both results are 0 and the sweep ends in Failed.
  EXPECT_EQ(sweep.GetState(), ParamReadSweep::State::Failed);
  EXPECT_EQ(sweep.readResult(), 0);
  EXPECT_EQ(sweep.LastResult(), 0);
  // The communication text, the drive-ID line and five history lines, newest the failed read.
  const std::string& text = sweep.Message();
  // rfind from position 0 returning 0 checks that the message begins with the text for error 160.
  EXPECT_EQ(text.rfind(DriveErrorMessage(160), 0), 0u) << text;
  EXPECT_NE(text.find("\n드라이버 ID 번호: 1,a0 ["), std::string::npos) << text;
  EXPECT_NE(text.find("\n 0: 10 258 3\n 1: "), std::string::npos) << text;
  // The read before it was answered; its command shows as 0 when the reply beat the marker check.
  EXPECT_EQ(link.TxHistory()[1].waitLimit, 600u);
  EXPECT_EQ(link.TxHistory()[1].result, 2u);
  const auto drive = DriveOf(1);
  // Parameters read before the unplug match the drive. Entries 5 and 6 keep their sentinels, so
  // neither the failed read nor the ones after it wrote to the table.
  for (int n = 0; n < 5; ++n) EXPECT_EQ(ReadParameterValue(settings, 1, n), drive.params[n]) << n;
  EXPECT_EQ(ReadParameterValue(settings, 1, 5), -55);
  EXPECT_EQ(ReadParameterValue(settings, 1, 6), -66);
}

TEST_F(ParamsOnSim, WriteSweepThenSaveReachesTheRom) {
  Open(DrivesAt({1, 3}));
  // Defaults give every parameter of drive 3 a valid value, because the write sweep sends the
  // whole table. Only the five values below differ.
  ApplyParameterDefaults(settings, 3);
  StoreParameterValue(settings, 3, 0, 4);       // 2000 pulses
  StoreParameterValue(settings, 3, 1, 100000);  // within 50 x 2000
  StoreParameterValue(settings, 3, 3, 1500);
  StoreParameterValue(settings, 3, 22, -1234);
  StoreParameterValue(settings, 3, 15, 1);
  // The sweep writes every parameter and then saves. Its Done message is the text the save step
  // reports.
  ParamWriteSweep sweep(link, 3, settings);
  RunToEnd(sweep);
  EXPECT_EQ(sweep.GetState(), ParamWriteSweep::State::Done);
  EXPECT_TRUE(sweep.AllSucceeded()) << sweep.Message();
  EXPECT_EQ(sweep.Message(), "저장되었습니다.");
  const auto drive = DriveOf(3);
  // Both the working copy and the ROM copy must equal the table. This shows the save ran after the
  // last write.
  for (int n = 0; n < kParameterCount; ++n) {
    EXPECT_EQ(drive.params[n], ReadParameterValue(settings, 3, n)) << n;
    EXPECT_EQ(drive.romParams[n], ReadParameterValue(settings, 3, n)) << n;
  }
  // Drive 1 still has ROM equal to its working copy, so no write or save reached the wrong drive.
  EXPECT_EQ(DriveOf(1).romParams, DriveOf(1).params) << "the other drive is untouched";
}

TEST_F(ParamsOnSim, MotorSweepReadsAndWritesOnlyItsRange) {
  // The table keeps values and known flags for each drive. Each sweep is handed drive 1's row of
  // both arrays.
  MotorValueTable motor;
  Open(DrivesAt({1, 2}));
  // The request log is cleared so that, at the end, it holds only the traffic of the two motor
  // sweeps.
  Bus().ClearRequests();
  MotorParamSweep read(link, 1, MotorParamSweep::Mode::Read, motor.values[1], motor.known[1]);
  RunToEnd(read);
  ASSERT_EQ(read.result(), 1) << read.Message();
  // This snapshot is taken after the read. It gives the values the read must have copied and the
  // main parameters that the write must leave alone.
  const auto before = DriveOf(1);
  for (int i = 0; i < MotorParamSweep::kRows; ++i) {
    EXPECT_EQ(MotorValue(motor, 1, i), before.motorParams[i]) << i;
  }

  StoreMotorValue(motor, 1, 6, 20);  // RUN_CRNT
  MotorParamSweep write(link, 1, MotorParamSweep::Mode::Write, motor.values[1], motor.known[1]);
  RunToEnd(write);
  ASSERT_EQ(write.result(), 1) << write.Message();
  EXPECT_EQ(DriveOf(1).motorParams[6], 20);
  EXPECT_EQ(DriveOf(1).params, before.params) << "main parameters untouched";
  // Drive 2's working motor values still equal its ROM copy, so the write went to drive 1 only.
  EXPECT_EQ(DriveOf(2).motorParams, DriveOf(2).romMotorParams);

  // Every logged request uses one of two commands, goes to drive 1 and carries a parameter number
  // from 100 to 230 as its first payload byte. This is the motor range the CLI tests name.
  int seen = 0;
  for (const sim::SimRequest& r : Bus().Requests()) {
    ASSERT_TRUE(r.command == 16 || r.command == 32);
    ASSERT_FALSE(r.payload.empty());
    EXPECT_GE(r.payload[0], 100);
    EXPECT_LE(r.payload[0], 230);
    EXPECT_EQ(r.driveId, 1);
    ++seen;
  }
  // A nonzero count makes sure the loop above did not pass over an empty log.
  EXPECT_GT(seen, 0);
}

// These tests run the velmora-cli binary against their own SimBus with drives 2 and 5, not through
// SimFixture. Each test gets a fresh temporary directory that TearDown removes.
class ParamCliOnSim : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_bus.Start(&error)) << error;
    // mkdtemp replaces the XXXXXX in place, so the array must be writable. Afterwards it holds the
    // path of the created directory.
    char pattern[] = "/tmp/velmora-paramcli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // The port option is prepended so every CLI run talks to this test's simulated bus.
  testing::CliResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", m_bus.SlavePath()});
    return testing::RunCli(args);
  }

  sim::SimBus m_bus{DrivesAt({2, 5})};
  fs::path m_dir;
};

TEST_F(ParamCliOnSim, DumpThenLoadCarriesValuesBetweenDrives) {
  ASSERT_EQ(Run({"param", "set", "2", "3", "1500"}).exitCode, 0);
  // The name is given without an extension. The CLI adds .cpd and prints the path it wrote,
  // followed by a newline.
  const auto dumped = Run({"param", "dump", "2", (m_dir / "two").string()});
  ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
  const fs::path file = m_dir / "two.cpd";
  EXPECT_EQ(dumped.out, file.string() + "\n");
  const std::string text = Slurp(file);
  // A dump uses CRLF line ends, a right-aligned value, a semicolon and a tab-separated name
  // comment.
  EXPECT_NE(text.find("\r\n 3:      1500;\t\t#Axis Acc Time\r\n"), std::string::npos);

  // A dump with no file writes the same bytes to standard output.
  const auto toStdout = Run({"param", "dump", "2"});
  ASSERT_EQ(toStdout.exitCode, 0);
  EXPECT_EQ(toStdout.out, text);

  // With --save, drive 5's ROM ends equal to drive 2's working values. This shows the whole file
  // went across and was saved.
  const auto loaded = Run({"param", "load", "5", file.string(), "--save"});
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  EXPECT_EQ(m_bus.Drive(5)->romParams[3], 1500);
  EXPECT_EQ(m_bus.Drive(5)->romParams, m_bus.Drive(2)->params);
}

TEST_F(ParamCliOnSim, LoadWithoutSaveLeavesTheRom) {
  // The file is written by hand: a count line and four parameter lines, without the padding that a
  // dump writes.
  std::string text = "M:4\r\n0:7\r\n1:200000\r\n2:5\r\n3:77\r\n";
  std::ofstream(m_dir / "four.cpd", std::ios::binary) << text;
  const auto romBefore = m_bus.Drive(5)->romParams;
  const auto loaded = Run({"param", "load", "5", (m_dir / "four.cpd").string()});
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  const auto drive = *m_bus.Drive(5);
  EXPECT_EQ(drive.params[3], 77);
  // Only the parameters named in the file are written. The rest keep their earlier values.
  EXPECT_EQ(drive.params[4], romBefore[4]) << "parameters the file does not give stay";
  EXPECT_EQ(drive.romParams, romBefore);
}

TEST_F(ParamCliOnSim, FileProblemsExitTwoAndSendNothing) {
  // The log is cleared once here. Every refused load below must leave it empty, because a file is
  // checked before anything is sent.
  m_bus.ClearRequests();
  const struct {
    const char* fixture;
    const char* message;
  } damagedFiles[] = {
      {"number_40.cpd", "파일이 손상되어 열수 없습니다.[32,40/5]\n"},
      {"count_0.cpd", "파일이 손상되어 열수 없습니다.[0]\n"},
      {"no_count_line.cpd", "파일이 손상되어 열수 없습니다.[0]\n"},
      {"missing_line.cpd", "파일이 손상되어 열수 없습니다.[32]\n"},
  };
  for (const auto& d : damagedFiles) {
    const fs::path damaged = fs::path(VELMORA_FIXTURES_DIR) / "params" / d.fixture;
    const auto bad = Run({"param", "load", "2", damaged.string(), "--save"});
    EXPECT_EQ(bad.exitCode, 2) << d.fixture;
    EXPECT_EQ(bad.err, d.message);
  }
  // Parameter 0 at 7 allows at most 200000, so 300000 for parameter 1 is refused. This is judged
  // within the file itself, before any drive is asked.
  std::ofstream(m_dir / "fast.cpd", std::ios::binary) << "M:2\r\n0:7\r\n1:300000\r\n";
  const auto tooFast = Run({"param", "load", "2", (m_dir / "fast.cpd").string()});
  EXPECT_EQ(tooFast.exitCode, 2);
  EXPECT_NE(tooFast.err.find("1 to 200000"), std::string::npos) << tooFast.err;
  const auto missing = Run({"param", "load", "2", (m_dir / "none.cpd").string()});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("none.cpd"), std::string::npos);
  // None of the file problems above sent a request to the bus.
  EXPECT_TRUE(m_bus.Requests().empty());

  // A directory in place of the output file is an output failure, exit 5, not the file-content
  // exit 2.
  fs::create_directory(m_dir / "folder.cpd");
  const auto onFolder = Run({"param", "dump", "2", (m_dir / "folder.cpd").string()});
  EXPECT_EQ(onFolder.exitCode, 5);
  EXPECT_NE(onFolder.err.find("folder.cpd"), std::string::npos);
}

// A value is judged as the file writes it: stored first, 99 for parameter 0 would go out as 11
// and a logic flag of 257 or 256 as its low byte.
TEST_F(ParamCliOnSim, LoadRefusesFileValuesOutsideTheirLimits) {
  // Each case changes one line of the default file. That line must appear in defaults.cpd exactly
  // as written, because find otherwise returns npos and replace throws.
  const std::string good = Slurp(fs::path(VELMORA_FIXTURES_DIR) / "params" / "defaults.cpd");
  struct Case {
    const char* line;
    const char* replacement;
    const char* message;
  } cases[] = {
      {" 0:        11;", " 0:        99;", "value 99 is outside the limits of parameter 0 "},
      {" 9:         0;", " 9:       257;", "value 257 is outside the limits of parameter 9 "},
      {" 9:         0;", " 9:       256;", "value 256 is outside the limits of parameter 9 "},
      {"28:         0;", "28:        -1;", "value -1 is outside the limits of parameter 28 "},
      {" 1:    500000;", " 1:    500001;", "1 to 500000"},
  };
  const auto before = *m_bus.Drive(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    std::string text = good;
    text.replace(text.find(c.line), std::string_view(c.line).size(), c.replacement);
    // trunc makes each case overwrite the previous case's file completely.
    std::ofstream(m_dir / "range.cpd", std::ios::binary | std::ios::trunc) << text;
    // Clearing per case lets each case show, on its own, that its refused load sent nothing.
    m_bus.ClearRequests();
    const auto r = Run({"param", "load", "2", (m_dir / "range.cpd").string(), "--save"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(m_bus.Requests().empty());
  }
  // After all refused loads, neither the working copy nor the ROM copy of drive 2 has changed.
  EXPECT_EQ(m_bus.Drive(2)->params, before.params);
  EXPECT_EQ(m_bus.Drive(2)->romParams, before.romParams);
}

TEST_F(ParamCliOnSim, FailedDumpKeepsTheExistingFile) {
  const fs::path file = m_dir / "keep.cpd";
  std::ofstream(file, std::ios::binary) << "old\r\n";
  // With drive 2 unplugged the dump fails on communication with exit 1. The old file must keep its
  // content, so the file is not replaced before all values are read.
  m_bus.Unplug(2);
  const auto r = Run({"param", "dump", "2", file.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("error 160: 통신 에러입니다.\n", 0), 0u) << r.err;
  EXPECT_EQ(Slurp(file), "old\r\n");
}

TEST_F(ParamCliOnSim, DumpToAFullStdoutFails) {
  // The shell sends standard output to /dev/full, where every write fails, and standard error to a
  // file. A failed stdout write gives exit 5, like the folder case.
  const std::string command = testing::CliPath() + " --port " + m_bus.SlavePath() +
                              " param dump 2 >/dev/full 2>" + (m_dir / "err").string();
  const int status = std::system(command.c_str());
  // std::system returns a wait status, so a normal exit is checked before its code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_NE(Slurp(m_dir / "err").find("the output could not be written"), std::string::npos);
}

TEST_F(ParamCliOnSim, SetRefusesValuesOutsideTheLimits) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"param", "set", "2", "3", "0"}, 2, "parameter 3 (Accel Time [msec]): 1 to 9999"},
      {{"param", "set", "2", "3", "9999"}, 0, ""},
      {{"param", "set", "2", "0", "16"}, 2, "parameter 0 (Pulse Per Revolution): 0 to 15"},
      {{"param", "set", "2", "1", "500001"}, 2, "1 to 500000"},  // 50 x 10000 pulses
      {{"param", "set", "2", "1", "500000"}, 0, ""},
      {{"param", "set", "2", "106", "25"}, 2, "parameter 106 (RUN_CRNT): 0 to 24"},
      // Past the defined rows the table has no limits to name, only its own range.
      {{"param", "set", "2", "250", "5"}, 2, "motor parameters are 100 to 230"},
      {{"param", "set", "2", "231", "0"}, 2, "motor parameters are 100 to 230"},
  };
  for (const Case& c : cases) {
    m_bus.ClearRequests();
    const auto r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[3] << " " << c.args[4] << ": " << r.err;
    // Accepted cases need no message check. For refusals, no SetParameter request may appear, so
    // the CLI judges limits before it sends anything.
    if (c.exitCode != 2) continue;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    for (const sim::SimRequest& request : m_bus.Requests()) EXPECT_NE(request.command, cmd::SetParameter);
  }
  // 9999 is the last accepted value for parameter 3 among the cases, so the drive must hold it.
  EXPECT_EQ(m_bus.Drive(2)->params[3], 9999);
}

TEST_F(ParamCliOnSim, MotorDumpListsTheDefinedRows) {
  const auto r = Run({"motor", "dump", "5"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) ++count;
  // getline counts every line of the output, header lines included, so the count shows the exact
  // number of listed rows.
  EXPECT_EQ(count, 131);
  EXPECT_NE(r.out.find("  6 RUN_CRNT         " + std::to_string(m_bus.Drive(5)->motorParams[6]) + "\n"),
            std::string::npos);
}

}  // namespace
}  // namespace velmora
