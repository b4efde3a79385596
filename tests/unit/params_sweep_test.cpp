/*
 * Tests the parameter sweeps that run over a fake serial link: ParamReadSweep reads a drive's 32
 * values into a DriveSettingsTable, ParamWriteSweep writes the known values and then saves, and
 * MotorParamSweep reads or writes a block of motor rows. Each test scripts the fake line's replies
 * in order, calls Tick until Finished, and then inspects the frames written, the log lines and the
 * stored values. The log sink records each command line with the number of frames written so far,
 * so a test can tell that a line is logged before its request goes out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/drive/CommandLog.h"
#include "core/drive/DriveState.h"
#include "core/link/DriveError.h"
#include "tests/unit/link_fake_port.h"
#include "core/params/DriveSettings.h"
#include "core/params/MotorParamSweep.h"
#include "core/params/ParamReadSweep.h"
#include "core/params/ParamWriteSweep.h"

namespace velmora {
namespace {

using fake::Bytes;
using fake::ReplyFrame;

Bytes ValueReply(std::int32_t value, std::uint8_t id = 1) {
  // The reply carries a leading 0xE0 and the value's four bytes low first, for command 16 from
  // drive id; 1031 gives 07 04 00 00.
  const auto u = static_cast<std::uint32_t>(value);
  return ReplyFrame({0xE0, static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                     static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)},
                    id, 16);
}

// A written request frame with its payload unstuffed (0xBB is sent twice).
struct Request {
  std::uint8_t id;
  std::uint8_t command;
  Bytes payload;
};
// Byte 2 is the drive id, byte 3 the command and byte 4 the payload length; the payload starts at
// byte 5.
Request Parse(const Bytes& frame) {
  Request r{frame[2], frame[3], {}};
  for (std::size_t i = 5; r.payload.size() < frame[4] && i < frame.size(); ++i) {
    r.payload.push_back(frame[i]);
    // A 0xBB data byte is followed by a duplicate, which is skipped, so the length counts
    // unstuffed bytes; the loop also stops at the frame's end.
    if (frame[i] == 0xBB) ++i;
  }
  return r;
}

class ParamsSweep : public fake::FakeLinkTest {
 protected:
  void SetUp() override {
    FakeLinkTest::SetUp();
    // Records each log line together with the number of frames written at that moment.
    SetLogSink(link, [this](const std::string& text) {
      m_log.push_back({text, line->Written().size()});
    });
  }

  struct LogEntry {
    std::string text;
    std::size_t framesBefore;  // frames written when the line was logged
  };
  std::vector<LogEntry> m_log;
  DriveSettingsTable settings{};
};

TEST_F(ParamsSweep, ReadSettlesThenReadsAll32) {
  // Parameter 0 is answered with 20, out of range for an index; the others get 1000+n, all from
  // drive 4.
  for (int n = 0; n < 32; ++n) line->Script({ValueReply(n == 0 ? 20 : 1000 + n, 4)});
  ParamReadSweep sweep(link, 4, settings);
  // Settling ticks must neither finish the sweep nor write anything.
  for (int tick = 0; tick < ParamReadSweep::kSettlingTicks; ++tick) {
    EXPECT_FALSE(sweep.Finished());
    sweep.Tick();
  }
  EXPECT_TRUE(line->Written().empty()) << "nothing is sent while settling";
  std::vector<int> progress;
  while (!sweep.Finished()) {
    sweep.Tick();
    progress.push_back(sweep.Progress());
  }
  EXPECT_EQ(sweep.GetState(), ParamReadSweep::State::Done);
  EXPECT_EQ(sweep.readResult(), 1);
  ASSERT_EQ(progress.size(), 32u);
  // Progress is answered reads times 100 over 32, rounded down: 1 gives 3, 8 gives 25 and 32 gives
  // 100.
  EXPECT_EQ(progress[0], 3);
  EXPECT_EQ(progress[7], 25);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(ReadParameterValue(settings, 4, 0), 11) << "an index above 15 is stored as 11";
  EXPECT_EQ(ReadParameterValue(settings, 4, 31), 1031);

  const auto frames = line->Written();
  ASSERT_EQ(frames.size(), 32u);
  ASSERT_EQ(m_log.size(), 32u);
  for (int n = 0; n < 32; ++n) {
    const Request r = Parse(frames[n]);
    EXPECT_EQ(r.id, 4);
    EXPECT_EQ(r.command, 16);
    EXPECT_EQ(r.payload, Bytes{static_cast<std::uint8_t>(n)});
    EXPECT_EQ(m_log[n].text, "Darvix_GetParameter(0, 4, " + std::to_string(n) + ", &data);");
    // framesBefore equal to n shows that each line is logged before its own request is written.
    EXPECT_EQ(m_log[n].framesBefore, static_cast<std::size_t>(n)) << "logged before the call";
  }
}

TEST_F(ParamsSweep, ReadFailures) {
  // "bad CRC twice" fails with -1 and the CRC message; a silent reply on drive 0 fails with 0 and
  // the message for error 160.
  struct Case {
    const char* what;
    std::int32_t drive;
    std::vector<Bytes> failing;  // answers to the request for parameter 3
    int lastResult;
    std::string message;
  };
  // WithBadCrc spoils the checksum of an otherwise valid reply.
  const Bytes bad = fake::WithBadCrc(ValueReply(7));
  const std::vector<Case> cases = {
      {"bad CRC twice", 1, {bad, bad}, -1, "CRC에러"},
      {"silence, drive 0", 0, {{}}, 0, DriveErrorMessage(160)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings = {};
    // -5 and -6 in parameters 3 and 4 show that the failed read and everything after it leave
    // stored values alone.
    StoreParameterValue(settings, c.drive, 3, -5);
    StoreParameterValue(settings, c.drive, 4, -6);
    ShortWaits();
    const auto id = static_cast<std::uint8_t>(c.drive);
    // Parameters 0 to 2 are answered; the failing answers scripted next belong to parameter 3.
    line->Script({ValueReply(11, id), ValueReply(100, id), ValueReply(200, id)});
    // An empty Bytes scripts no answer at all.
    for (const Bytes& answer : c.failing) line->Script({answer});
    ParamReadSweep sweep(link, c.drive, settings);
    while (!sweep.Finished()) sweep.Tick();
    EXPECT_EQ(sweep.GetState(), ParamReadSweep::State::Failed);
    EXPECT_EQ(sweep.readResult(), 0);
    EXPECT_EQ(sweep.LastResult(), c.lastResult);
    EXPECT_EQ(sweep.Message(), c.message);
    // NextNumber stays at the parameter that failed.
    EXPECT_EQ(sweep.NextNumber(), 3);
    EXPECT_EQ(ReadParameterValue(settings, c.drive, 2), 200) << "read before the failure";
    EXPECT_EQ(ReadParameterValue(settings, c.drive, 3), -5) << "the failed value is not stored";
    EXPECT_EQ(ReadParameterValue(settings, c.drive, 4), -6);
  }
}

TEST_F(ParamsSweep, LateReplyOfAnotherCommandIsNotAValue) {
  // A slave-info reply that comes late lands in the wait for parameter 0.
  line->Script({fake::Cat(ReplyFrame({0x00, 1, 2, 0, 5, 7}, 4, 18), ValueReply(3, 4))});
  for (int n = 1; n < 32; ++n) line->Script({ValueReply(1000 + n, 4)});
  ParamReadSweep sweep(link, 4, settings);
  while (!sweep.Finished()) sweep.Tick();
  EXPECT_EQ(sweep.GetState(), ParamReadSweep::State::Done);
  EXPECT_EQ(ReadParameterValue(settings, 4, 0), 3);
  EXPECT_EQ(ReadParameterValue(settings, 4, 1), 1001);
  EXPECT_EQ(link.StaleFrames(), 1u);
}

TEST_F(ParamsSweep, RefusalStopsEverySweepAndNamesTheParameter) {
  MotorValueTable motor;
  // A refusal message is the text for error 129 followed by the refused parameter's number.
  const std::string refused = std::string(DriveErrorMessage(129)) + "\n파라미터 번호: ";
  {
    // Parameters 0 and 1 answer, then parameter 2 gets a 129 reply.
    line->Script({ValueReply(1), ValueReply(2), ReplyFrame({129}, 1, 16)});
    ParamReadSweep sweep(link, 1, settings);
    while (!sweep.Finished()) sweep.Tick();
    EXPECT_EQ(sweep.GetState(), ParamReadSweep::State::Failed);
    EXPECT_EQ(sweep.LastResult(), kDriveRefused);
    EXPECT_EQ(sweep.Message(), refused + "2");
  }
  {
    // Even the dialog's policy, which goes on after a lost reply, stops: no save follows.
    line->written.clear();
    // Parameter 0 is written and parameter 1 refused, so only two frames go out and no save
    // request follows.
    line->Script({ReplyFrame({0xE0}, 1, 32), ReplyFrame({129}, 1, 32)});
    ParamWriteSweep sweep(link, 1, settings);
    while (!sweep.Finished()) sweep.Tick();
    EXPECT_EQ(sweep.GetState(), ParamWriteSweep::State::Failed);
    EXPECT_EQ(sweep.FirstFailedResult(), kDriveRefused);
    EXPECT_EQ(sweep.Message(), refused + "1");
    EXPECT_EQ(line->Written().size(), 2u);
  }
  {
    line->written.clear();
    line->Script({ValueReply(5, 3), ReplyFrame({129}, 3, 16)});
    // Motor rows are numbered from 100; the second row is refused, which names 101.
    MotorParamSweep sweep(link, 3, MotorParamSweep::Mode::Read, motor.values[3], motor.known[3]);
    while (!sweep.Finished()) sweep.Tick();
    EXPECT_EQ(sweep.GetState(), MotorParamSweep::State::Failed);
    EXPECT_EQ(sweep.Message(), refused + "101");
  }
}

TEST_F(ParamsSweep, ReadCancelKeepsResult) {
  line->Script({ValueReply(3)});
  ParamReadSweep sweep(link, 1, settings);
  // kSettlingTicks+1 ticks settle and then send the request for parameter 0, which is answered.
  for (int tick = 0; tick <= ParamReadSweep::kSettlingTicks; ++tick) sweep.Tick();
  sweep.Cancel();
  EXPECT_EQ(sweep.GetState(), ParamReadSweep::State::Cancelled);
  EXPECT_EQ(sweep.readResult(), 1);
  // A tick after Cancel sends nothing more.
  sweep.Tick();
  EXPECT_EQ(line->Written().size(), 1u);
}

TEST_F(ParamsSweep, WriteSendsValuesInOrderThenSaves) {
  ApplyParameterDefaults(settings, 2);
  StoreParameterValue(settings, 2, 3, 1500);
  // 32 replies to the set command 32, then one to the save, command 4.
  for (int n = 0; n < 33; ++n) line->Script({ReplyFrame({0xE0}, 2, n < 32 ? 32 : 4)});
  std::vector<int> asked;
  ParamWriteSweep sweep(link, 2, settings, [this, &asked](int n) {
    asked.push_back(n);
    return ReadParameterValue(settings, 2, n);
  });
  int ticks = 0;
  while (!sweep.Finished() && ticks < 100) {
    sweep.Tick();
    ++ticks;
  }
  // 33 ticks: a write has no settling, sends one request per tick, and the save's answer ends the
  // sweep.
  EXPECT_EQ(ticks, 33);
  EXPECT_EQ(sweep.GetState(), ParamWriteSweep::State::Done);
  EXPECT_TRUE(sweep.AllSucceeded());
  EXPECT_EQ(sweep.Message(), "저장되었습니다.");
  ASSERT_EQ(asked.size(), 32u);
  EXPECT_EQ(asked.front(), 0);
  EXPECT_EQ(asked.back(), 31);

  const auto frames = line->Written();
  ASSERT_EQ(frames.size(), 33u);
  const Request accel = Parse(frames[3]);
  EXPECT_EQ(accel.command, 32);
  // 1500 is 0x05DC, sent low byte first after the number 3.
  EXPECT_EQ(accel.payload, (Bytes{3, 0xDC, 0x05, 0, 0}));
  EXPECT_EQ(Parse(frames[32]).command, 4);
  ASSERT_EQ(m_log.size(), 33u);
  EXPECT_EQ(m_log[3].text, "Darvix_SetParameter(0, 2, 3, 1500);");
  EXPECT_EQ(m_log[32].text, "Darvix_SaveAllParameters(0, 2);");
}

TEST_F(ParamsSweep, WriteFailurePolicies) {
  ShortWaits();
  // Parameter 1 gets no answer. Going on: all 32 writes and the save still go out, and the
  // failure is on record. Stopping (the dialog and the CLI): nothing after the failure.
  ApplyParameterDefaults(settings, 1);
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    line->written.clear();
    line->script.clear();
    // Parameter 0 answers and parameter 1 gets nothing; the rest are answered only if the sweep
    // goes on.
    line->Script({ReplyFrame({0xE0}, 1, 32), {}});
    for (int n = 2; n < 33; ++n) line->Script({ReplyFrame({0xE0}, 1, n < 32 ? 32 : 4)});
    ParamWriteSweep::Options options;
    options.stopOnFailure = stop;
    ParamWriteSweep sweep(link, 1, settings, {}, options);
    while (!sweep.Finished()) sweep.Tick();
    EXPECT_EQ(sweep.FailureCount(), 1);
    EXPECT_EQ(sweep.FirstFailedNumber(), 1);
    EXPECT_NE(sweep.Message().find(DriveErrorMessage(160)), std::string::npos);
    EXPECT_NE(sweep.Message().find("드라이버 ID 번호: 1,a0"), std::string::npos);
    // Stopping writes parameters 0 and 1 only; going on writes all 32 and the save.
    EXPECT_EQ(line->Written().size(), stop ? 2u : 33u);
    // After a stop only one write was answered: 100/32 = 3.
    EXPECT_EQ(sweep.Progress(), stop ? 100 / 32 : 100) << "a stop counts answered writes only";
    EXPECT_EQ(sweep.GetState(),
              stop ? ParamWriteSweep::State::Failed : ParamWriteSweep::State::Done);
  }
}

TEST_F(ParamsSweep, WriteOnlyTheGivenCount) {
  ApplyParameterDefaults(settings, 1);
  for (int n = 0; n < 5; ++n) line->Script({ReplyFrame({0xE0}, 1, 32)});
  ParamWriteSweep::Options options;
  // Numbers 0 to 4 only, with no save; without a save the message stays empty.
  options.count = 5;
  options.saveToRom = false;
  ParamWriteSweep sweep(link, 1, settings, {}, options);
  while (!sweep.Finished()) sweep.Tick();
  EXPECT_EQ(line->Written().size(), 5u);
  EXPECT_EQ(sweep.Progress(), 100);
  EXPECT_EQ(sweep.Message(), "");
}

TEST_F(ParamsSweep, MotorSweepStaysOnItsNumbersAndDrive) {
  MotorValueTable motor;
  // Drive 3 answers 0x100+i for row i, while drive 4 holds 0xAA in every row.
  for (int i = 0; i < MotorParamSweep::kRows; ++i) line->Script({ValueReply(0x100 + i, 3)});
  for (int i = 0; i < MotorParamSweep::kRows; ++i) StoreMotorValue(motor, 4, i, 0xAA);
  MotorParamSweep read(link, 3, MotorParamSweep::Mode::Read, motor.values[3], motor.known[3]);
  int ticks = 0;
  while (!read.Finished()) {
    read.Tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, MotorParamSweep::kSettlingTicks + MotorParamSweep::kRows);
  EXPECT_EQ(read.result(), 1);
  EXPECT_EQ(read.Progress(), 100);
  // Only the low byte is kept: 0x106 gives 6 and 0x182 gives 130.
  EXPECT_EQ(MotorValue(motor, 3, 6), 6) << "low byte";
  EXPECT_EQ(MotorValue(motor, 3, 130), 130);
  EXPECT_EQ(MotorValue(motor, 4, 6), 0xAA) << "another drive's values stay";

  auto frames = line->Written();
  ASSERT_EQ(frames.size(), 131u);
  for (int i = 0; i < 131; ++i) {
    // Each request's first payload byte is 100 plus its row.
    EXPECT_EQ(Parse(frames[i]).payload.at(0), 100 + i);
  }

  line->written.clear();
  for (int i = 0; i < MotorParamSweep::kRows; ++i) line->Script({ReplyFrame({0xE0}, 4, 32)});
  MotorParamSweep write(link, 4, MotorParamSweep::Mode::Write, motor.values[4], motor.known[4]);
  while (!write.Finished()) write.Tick();
  frames = line->Written();
  ASSERT_EQ(frames.size(), 131u);
  for (int i = 0; i < 131; ++i) {
    const Request r = Parse(frames[i]);
    EXPECT_EQ(r.id, 4);
    EXPECT_EQ(r.command, 32);
    // The payload is the row's number, then the value's four bytes low first, sent to drive 4 with
    // command 32.
    EXPECT_EQ(r.payload, (Bytes{static_cast<std::uint8_t>(100 + i), 0xAA, 0, 0, 0}));
  }
}

// A read cut short (cancelled or failed) leaves only what it read as known, whatever the tool
// held before, and the write after it sends nothing else.
TEST_F(ParamsSweep, ReadCutShortLeavesTheRestUnknown) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failed" : "cancelled");
    settings = {};
    line->written.clear();
    line->script.clear();
    ShortWaits();
    // After defaults all 32 are known, so any unknown afterwards comes from the cut-short read.
    ApplyParameterDefaults(settings, 2);  // all 32 known before the read
    line->Script({ValueReply(11, 2), ValueReply(90000, 2), ValueReply(7, 2)});
    if (fail) line->Script({{}});
    ParamReadSweep read(link, 2, settings);
    for (int tick = 0; tick < ParamReadSweep::kSettlingTicks; ++tick) read.Tick();
    EXPECT_TRUE(ParameterKnown(settings, 2, 5)) << "settling alone forgets nothing";
    // Three ticks read parameters 0 to 2.
    for (int tick = 0; tick < 3; ++tick) read.Tick();
    if (fail) {
      // The failing case needs one more tick for the silent request for parameter 3 to fail.
      read.Tick();
      EXPECT_EQ(read.GetState(), ParamReadSweep::State::Failed);
    } else {
      read.Cancel();
    }
    for (int n = 0; n < kParameterCount; ++n) EXPECT_EQ(ParameterKnown(settings, 2, n), n < 3) << n;
    // Parameter 4 keeps its default 100 though it no longer counts as known.
    EXPECT_EQ(ReadParameterValue(settings, 2, 4), 100) << "values stay, only unknown";

    line->written.clear();
    // Three set replies for parameters 0 to 2, then one save reply.
    for (int n = 0; n < 4; ++n) line->Script({ReplyFrame({0xE0}, 2, n < 3 ? 32 : 4)});
    ParamWriteSweep write(link, 2, settings);
    while (!write.Finished()) write.Tick();
    const auto frames = line->Written();
    ASSERT_EQ(frames.size(), 4u);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(Parse(frames[n]).payload.at(0), n);
    EXPECT_EQ(Parse(frames[3]).command, 4) << "the save still follows";
    EXPECT_TRUE(write.AllSucceeded());
  }
}

// Unknown parameters pass without a request, several in one tick if need be, and no tick ever
// sends more than one request; a typed, loaded or defaulted value counts as known.
TEST_F(ParamsSweep, WriteSkipsUnknownValuesOneRequestPerTick) {
  struct Case {
    const char* what;
    std::vector<int> known;
    bool save;
    std::vector<int> sent;  // parameter numbers, then 32 for the save
  };
  const std::vector<Case> cases = {
      {"scattered, with save", {3, 17, 31}, true, {3, 17, 31, 32}},
      {"first and last only, no save", {0, 31}, false, {0, 31}},
      {"nothing known, save", {}, true, {32}},
      {"nothing known, no save", {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings = {};
    line->written.clear();
    line->script.clear();
    // Storing a value also marks it as known.
    for (int number : c.known) StoreParameterValue(settings, 2, number, 1);
    for (std::size_t i = 0; i < c.sent.size(); ++i)
      line->Script({ReplyFrame({0xE0}, 2, c.sent[i] == 32 ? 4 : 32)});
    ParamWriteSweep::Options options;
    options.saveToRom = c.save;
    std::vector<int> asked;
    ParamWriteSweep sweep(
        link, 2, settings,
        [this, &asked](int n) {
          asked.push_back(n);
          return ReadParameterValue(settings, 2, n);
        },
        options);
    int ticks = 0;
    while (!sweep.Finished()) {
      const std::size_t before = line->Written().size();
      sweep.Tick();
      // A tick may skip any number of unknown parameters but sends at most one frame.
      ASSERT_LE(line->Written().size(), before + 1) << "tick " << ticks;
      ++ticks;
    }
    // A sweep with nothing to send still takes one tick to finish.
    EXPECT_EQ(ticks, std::max<int>(1, static_cast<int>(c.sent.size())));
    EXPECT_EQ(sweep.GetState(), ParamWriteSweep::State::Done);
    EXPECT_EQ(sweep.Progress(), 100);
    std::vector<int> sent;
    for (const Bytes& frame : line->Written()) {
      const Request r = Parse(frame);
      // The save frame counts as 32, a set frame as its parameter number.
      sent.push_back(r.command == 4 ? 32 : r.payload.at(0));
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(asked, c.known) << "the accessor is asked for known values only";
  }
}

TEST_F(ParamsSweep, MotorWriteSendsOnlyRowsReadOrTyped) {
  MotorValueTable motor;
  ShortWaits();
  for (int i = 0; i < MotorParamSweep::kRows; ++i) StoreMotorValue(motor, 1, i, 1);  // an older read
  // The read stops answering at row 3: rows 0 ... 2 are read, the rest no longer count.
  for (int i = 0; i < 3; ++i) line->Script({ValueReply(5 + i, 1)});
  // Row 3 gets no answer, which fails the read.
  line->Script({{}});
  MotorParamSweep read(link, 1, MotorParamSweep::Mode::Read, motor.values[1], motor.known[1]);
  while (!read.Finished()) read.Tick();
  EXPECT_EQ(read.result(), 0);
  for (int i = 0; i < MotorParamSweep::kRows; ++i) EXPECT_EQ(MotorValueKnown(motor, 1, i), i < 3) << i;
  // Row 40 goes out as number 140.
  StoreMotorValue(motor, 1, 40, 12);  // typed into INPOS_TIME

  line->written.clear();
  for (int i = 0; i < 4; ++i) line->Script({ReplyFrame({0xE0}, 1, 32)});
  MotorParamSweep write(link, 1, MotorParamSweep::Mode::Write, motor.values[1], motor.known[1]);
  int ticks = 0;
  while (!write.Finished()) {
    write.Tick();
    ++ticks;
  }
  EXPECT_EQ(write.GetState(), MotorParamSweep::State::Done);
  // A motor write settles first, then takes one tick per known row, and the answer for the last
  // known row ends it.
  EXPECT_EQ(ticks, MotorParamSweep::kSettlingTicks + 4) << "the last write ends the sweep";
  const auto frames = line->Written();
  ASSERT_EQ(frames.size(), 4u);
  const Bytes expected[] = {{100, 5, 0, 0, 0}, {101, 6, 0, 0, 0}, {102, 7, 0, 0, 0},
                            {140, 12, 0, 0, 0}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Parse(frames[i]).payload, expected[i]);
}

}  // namespace
}  // namespace velmora
