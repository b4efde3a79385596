/*
 * Checks the helpers behind the two-axis linear move and the start sequence over the fake link.
 * The pure helpers come first: parsing an edit field within limits, falling back to drive 1 for an
 * unusable test drive ID, choosing the shared reference position, and stepping to the next or
 * previous present drive other than an excluded one. The link tests check that StartLinearPair
 * loads both axes with one reference before starting either. A failed step is reported by its
 * name, and after a failed start command 152 goes to the drives a start went to. For a refusal,
 * the failure text is the drive's error text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/link/DriveError.h"
#include "core/link/Link.h"
#include "core/motion/LinearMove.h"
#include "core/motion/MotionEdits.h"
#include "tests/unit/link_fake_port.h"

namespace velmora {
namespace {

TEST(MotionEdits, FieldTexts) {
  struct Case {
    const char* text;
    std::int32_t min, max;
    bool ok;
    std::int32_t value;
  } cases[] = {
      {"10000", 1, 500000, true, 10000},
      {" -250 ", -kMaxMovePulse, kMaxMovePulse, true, -250},
      {"+7", 1, 9, true, 7},
      {"500000", 1, 500000, true, 500000},
      {"500001", 1, 500000, false, 0},
      {"0", 1, 9999, false, 0},
      {"", 1, 9999, false, 0},
      {"-", 1, 9999, false, 0},
      {"12a", 1, 9999, false, 0},
      {"1 2", 1, 9999, false, 0},
      {"9999999999999999", -kMaxMovePulse, kMaxMovePulse, false, 0},
      {"00000000000000001", 1, 9, false, 0},  // longer than any field takes
      {"134217728", -kMaxMovePulse, kMaxMovePulse, false, 0},
      {"-134217727", -kMaxMovePulse, kMaxMovePulse, true, -kMaxMovePulse},
  };
  // Spaces around the number and a leading sign are accepted. Empty text, a lone sign, inner
  // spaces or letters, values outside min..max and a 17-character text whose value would fit are
  // all refused. The last two rows put kMaxMovePulse at 134217727. value is checked only when
  // parsing succeeds.
  for (const Case& c : cases) {
    std::int32_t value = 0;
    EXPECT_EQ(ParseEditValue(c.text, c.min, c.max, value), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(MotionEdits, TestDriveNamesADrive) {
  // IDs 1 to 99 are kept, and anything else (0, negative, 100 and up) becomes drive 1.
  for (auto [in, out] : {std::pair{5, 5}, {99, 99}, {100, 1}, {101, 1}, {0, 1}, {-3, 1}})
    EXPECT_EQ(UsableTestDrive(in), out) << in;
}

TEST(MotionLinear, ReferenceIsTheLargerMagnitude) {
  struct Case {
    std::int32_t p1, p2, reference;
  } cases[] = {
      {1000, -4000, -4000}, {3000, -3000, -3000}, {-5000, 4000, -5000},
      {0, 0, 0},           {7, 0, 7},             {INT32_MIN, 5, INT32_MIN},
  };
  // The position with the larger magnitude comes back with its sign. In the 3000/-3000 tie the
  // second one wins, and INT32_MIN is returned unchanged.
  for (const Case& c : cases) EXPECT_EQ(LinearReference(c.p1, c.p2), c.reference);
}

TEST(MotionLinear, SecondMotorSkipsTheFirst) {
  DriveRecordTable table{};
  // A non-zero driveType marks drives 1, 3 and 7 as present. Both searches wrap around, so from 7
  // with 1 excluded the next one is 3.
  for (int id : {1, 3, 7}) table[id].driveType = 1;
  struct Case {
    int from, except, next, previous;
  } cases[] = {
      {1, 1, 3, 7},  // the opening state: both axes on drive 1
      {3, 1, 7, 7},
      {7, 1, 3, 3},
      {3, 3, 7, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextPresentDriveExcept(table, c.from, c.except), c.next) << c.from << "/" << c.except;
    EXPECT_EQ(PreviousPresentDriveExcept(table, c.from, c.except), c.previous)
        << c.from << "/" << c.except;
  }
  // With the only present drive excluded, both searches return 0.
  table = {};
  table[1].driveType = 1;
  EXPECT_EQ(NextPresentDriveExcept(table, 1, 1), 0);
  EXPECT_EQ(PreviousPresentDriveExcept(table, 1, 1), 0);
}

using MotionLinearLink = fake::FakeLinkTest;

// A reply with status 0 echoing the given ID and command.
fake::Bytes Ack(std::uint8_t id, std::uint8_t command) {
  return fake::ReplyFrame({0x00}, id, command);
}

// (drive ID, command) of each frame written.
std::vector<std::pair<int, int>> Sent(fake::FakePort::Line& line) {
  std::vector<std::pair<int, int>> sent;
  // Bytes 2 and 3 of a written frame are the drive ID and the command.
  for (const fake::Bytes& frame : line.Written()) sent.emplace_back(frame[2], frame[3]);
  return sent;
}

TEST_F(MotionLinearLink, BothAxesLoadedWithOneReferenceThenStarted) {
  // Both loads (147) are answered before either start (151).
  line->Script({Ack(1, 147), Ack(3, 147), Ack(1, 151), Ack(3, 151)});
  const LinearStartOutcome outcome =
      StartLinearPair(link, {1, 1000, 20000, 100, 200}, {3, -4000, 30000, 300, 400});
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.failed, LinearStep::None);
  const std::vector<std::pair<int, int>> expected{{1, 147}, {3, 147}, {1, 151}, {3, 151}};
  EXPECT_EQ(Sent(*line), expected);
  // Payload bytes 8 ... 11 of both loads (after BB CC, ID, command, length): the reference.
  for (int k : {0, 1}) {
    const fake::Bytes frame = line->Written()[static_cast<std::size_t>(k)];
    EXPECT_EQ(fake::Bytes(frame.begin() + 13, frame.begin() + 17),
              (fake::Bytes{0x60, 0xF0, 0xFF, 0xFF}));
  }
}

TEST_F(MotionLinearLink, FailuresNeverLeaveOneAxisRunning) {
  ShortWaits();
  struct Case {
    const char* name;
    std::vector<fake::Bytes> answers;
    LinearStep failed;
    std::vector<std::pair<int, int>> sent;
  } cases[] = {
      {"first load silent", {{}}, LinearStep::Load1, {{1, 147}}},
      {"second load silent", {Ack(1, 147), {}}, LinearStep::Load2, {{1, 147}, {3, 147}}},
      {"first start silent",
       {Ack(1, 147), Ack(3, 147), {}, Ack(1, 152)},
       LinearStep::Start1,
       {{1, 147}, {3, 147}, {1, 151}, {1, 152}}},
      {"second start silent",
       {Ack(1, 147), Ack(3, 147), Ack(1, 151), {}, Ack(1, 152), Ack(3, 152)},
       LinearStep::Start2,
       {{1, 147}, {3, 147}, {1, 151}, {3, 151}, {1, 152}, {3, 152}}},
  };
  // Tearing down and setting up again gives each case an empty script and no written frames. A
  // silent load ends the sequence with nothing more sent. A silent start is followed by 152 to
  // each drive a start went to, the silent one included.
  for (Case& c : cases) {
    TearDown();
    SetUp();
    ShortWaits();
    for (fake::Bytes& answer : c.answers) line->Script({answer});
    const LinearStartOutcome outcome =
        StartLinearPair(link, {1, 1000, 20000, 100, 200}, {3, -4000, 30000, 300, 400});
    EXPECT_EQ(outcome.result, 0) << c.name;
    EXPECT_EQ(outcome.failed, c.failed) << c.name;
    EXPECT_EQ(Sent(*line), c.sent) << c.name;
  }
}

// The report of a refused start is the refusal's, though the stops that follow get answers of
// their own.
TEST_F(MotionLinearLink, RefusedStartKeepsTheRefusalText) {
  // Drive 3 answers its start with status 131, inside the refused range, so the result is
  // kDriveRefused at Start2. The text carries ID 3, 131 in hex as 83 and the frame bytes, where 97
  // is command 151.
  line->Script({Ack(1, 147), Ack(3, 147), Ack(1, 151), fake::ReplyFrame({131}, 3, 151),
                Ack(1, 152), Ack(3, 152)});
  const LinearStartOutcome outcome =
      StartLinearPair(link, {1, 1000, 20000, 100, 200}, {3, -4000, 30000, 300, 400});
  EXPECT_EQ(outcome.result, kDriveRefused);
  EXPECT_EQ(outcome.failed, LinearStep::Start2);
  EXPECT_EQ(outcome.failureText.rfind(DriveErrorMessage(131), 0), 0u) << outcome.failureText;
  EXPECT_NE(outcome.failureText.find("드라이버 ID 번호: 3,83 [bb cc 3 97"), std::string::npos)
      << outcome.failureText;
}

}  // namespace
}  // namespace velmora
