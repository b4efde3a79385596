// The link device through the tool's own serial code: identification, bus scan, faults on the
// line, unplugged drives and the link device's boot loader.

#include <vector>

#include "core/drive/BusScan.h"
#include "core/drive/DriveOps.h"
#include "core/link/FrameCodec.h"
#include "core/link/Link.h"
#include "core/platform/PosixSerialPort.h"
#include "tests/pty/sim_fixture.h"

namespace velmora::sim::testing {
namespace {

class SimLinkTest : public SimFixture {};

// With default options, drive 2 reports type 1, version 2.0.5 and motor code 7, which MotorName
// spells "60A".
TEST_F(SimLinkTest, SlaveInfoOfADriveAndOfAnEmptyId) {
  Open();
  std::int32_t type = -1, major = -1, minor = -1, patch = -1, motor = -1;
  ASSERT_EQ(Darvix_GetSlaveInfo(link, 2, type, major, minor, patch, motor), 1);
  EXPECT_EQ((std::vector<int>{type, major, minor, patch, motor}), (std::vector<int>{1, 2, 0, 5, 7}));
  EXPECT_STREQ(MotorName(motor), "60A");
  EXPECT_EQ(link.ReplyId(), 2);

  // ID 50 has no drive, yet slave info is still answered, with type 0 and status 0.
  ASSERT_EQ(Darvix_GetSlaveInfo(link, 50, type, major, minor, patch, motor), 1);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(LastStatus(), 0);
}

TEST_F(SimLinkTest, ConfiguredVersionAndMotorAreReported) {
  SimOptions options;
  options.drives = {9};
  options.version = {3, 1, 4};
  options.motor = 16;
  Open(options);
  std::int32_t type = 0, major = 0, minor = 0, patch = 0, motor = 0;
  ASSERT_EQ(Darvix_GetSlaveInfo(link, 9, type, major, minor, patch, motor), 1);
  EXPECT_EQ((std::vector<int>{type, major, minor, patch, motor}), (std::vector<int>{1, 3, 1, 4, 16}));
}

// IDs 3, 7 and 99 are configured. The scan finds just those, and 99 requests for IDs 1 to 99 mean
// one request per ID with no retries.
TEST_F(SimLinkTest, ScanFindsExactlyTheConfiguredDrives) {
  SimOptions options;
  options.drives = {3, 7, 99};
  Open(options);
  DriveRecordTable table{};
  BusScan scan(link, table);
  EXPECT_EQ(scan.Run(), BusScan::Outcome::Found);
  std::vector<int> found;
  for (int id = 1; id <= 99; ++id)
    if (table[id].driveType != 0) found.push_back(id);
  EXPECT_EQ(found, (std::vector<int>{3, 7, 99}));
  EXPECT_EQ(scan.Failures(), 0);
  EXPECT_EQ(Bus().Requests().size(), 99u);
}

TEST_F(SimLinkTest, ScanOfABusWithoutDrivesFindsNone) {
  SimOptions options;
  options.drives = {};
  Open(options);
  DriveRecordTable table{};
  BusScan scan(link, table);
  // An empty bus gives NoDrive, not Failed: the link device answers, but no drive does.
  EXPECT_EQ(scan.Run(), BusScan::Outcome::NoDrive);
}

// Short waits are used because a time-out is the expected end. WaitForRequests covers a call that
// returns before the simulator has logged the request. Status -1 in the log marks a request left
// unanswered.
TEST_F(SimLinkTest, OtherRequestsToAnEmptyIdGetNoReply) {
  Open();
  ShortWaits();
  std::int32_t value = 0;
  EXPECT_EQ(Darvix_GetParameter(link, 40, 0, value), 0);
  EXPECT_EQ(link.LastError(), kNoReplyError);
  ASSERT_EQ(WaitForRequests(1), 1u);
  EXPECT_EQ(Bus().Requests()[0].status, -1);
}

// One corrupted reply leads the tool to resend once. The resend gets a clean reply with the real
// value of 100.
TEST_F(SimLinkTest, BadCrcIsAnsweredOnceMoreAndThenAccepted) {
  Open();
  Bus().CorruptNext(1);
  std::int32_t value = 0;
  EXPECT_EQ(Darvix_GetParameter(link, 1, 3, value), 1);
  EXPECT_EQ(value, 100);
  const auto log = Bus().Requests();
  ASSERT_EQ(log.size(), 2u);  // exactly one resend
  EXPECT_EQ(log[0].fault, SimRequest::Fault::Corrupted);
  EXPECT_EQ(log[1].fault, SimRequest::Fault::None);
  EXPECT_EQ(link.TxHistory()[0].result, 2u);
  EXPECT_EQ(link.TxHistory()[1].result, 3u);
}

// More bad replies are queued than the tool will try. It stops after two requests and returns -1,
// where a missing reply gives 0.
TEST_F(SimLinkTest, TwoBadCrcsGiveMinusOne) {
  Open();
  Bus().CorruptNext(5);
  std::int32_t value = 0;
  EXPECT_EQ(Darvix_GetParameter(link, 1, 3, value), -1);
  EXPECT_EQ(Bus().Requests().size(), 2u);
  EXPECT_EQ(link.LastError(), kNoReplyError);
}

// Unlike a bad CRC, a dropped reply is not resent: the call returns 0 after one logged request.
TEST_F(SimLinkTest, DroppedReplyIsNotResent) {
  Open();
  ShortWaits();
  Bus().DropNext(1);
  std::int32_t value = 0;
  EXPECT_EQ(Darvix_GetParameter(link, 1, 3, value), 0);
  ASSERT_EQ(WaitForRequests(1), 1u);
  EXPECT_EQ(Bus().Requests()[0].fault, SimRequest::Fault::Dropped);
  // The line works again for the next request.
  NormalWaits();
  EXPECT_EQ(Darvix_GetParameter(link, 1, 3, value), 1);
}

// Stray bytes come before each of the 20 replies, yet every read succeeds, so bytes before a frame
// are skipped.
TEST_F(SimLinkTest, StrayBytesBeforeAReplyAreIgnored) {
  Open();
  Bus().NoiseNext(20);
  for (int n = 0; n < 20; ++n) {
    std::int32_t value = 0;
    ASSERT_EQ(Darvix_GetParameter(link, 2, static_cast<std::uint8_t>(n), value), 1) << n;
  }
  EXPECT_EQ(Bus().Requests().size(), 20u);
  EXPECT_EQ(Bus().Requests().back().fault, SimRequest::Fault::Noise);
}

// Two runs with seed 42 must log the same fault sequence. Each Open replaces the previous SimBus,
// and the link is closed at the end of each run so the next Open can take the port.
TEST_F(SimLinkTest, RandomFaultsAreRepeatableForOneSeed) {
  const auto faultsOfARun = [this] {
    SimOptions options;
    options.drop = 0.2;
    options.corrupt = 0.2;
    options.noise = 0.2;
    options.seed = 42;
    Open(options);
    link.SetWaitUnitMilliseconds(0.3);  // long enough for every reply that is sent
    for (int n = 0; n < 30; ++n) {
      std::int32_t value = 0;
      Darvix_GetParameter(link, 1, 3, value);
    }
    std::vector<SimRequest::Fault> faults;
    for (const auto& r : Bus().Requests()) faults.push_back(r.fault);
    link.Close();
    return faults;
  };
  const auto first = faultsOfARun();
  // The count check ensures at least one fault occurred, so equal sequences are not trivially all
  // None.
  EXPECT_EQ(first, faultsOfARun());
  EXPECT_NE(std::count(first.begin(), first.end(), SimRequest::Fault::None),
            static_cast<long>(first.size()));
}

// Expected tallies: the first request is dropped, the second is corrupted and then resent with a
// noisy but valid reply, and the third goes to empty ID 40. That gives ID 1 three requests, two
// replies and one of each fault, ID 40 one silent request, and four requests in all.
TEST_F(SimLinkTest, CountsOfBothEndsTellWhatBecameOfEveryRequest) {
  Open();
  // Checked in this order: the first reply is dropped, the second corrupted, the third noisy.
  Bus().DropNext(1);
  Bus().CorruptNext(1);
  Bus().NoiseNext(1);
  std::int32_t value = 0;
  ShortWaits();  // only the dropped reply and the empty ID end on the limit
  EXPECT_EQ(Darvix_GetParameter(link, 1, 3, value), 0);
  ASSERT_EQ(WaitForRequests(1), 1u);
  NormalWaits();
  EXPECT_EQ(Darvix_GetParameter(link, 1, 3, value), 1);  // corrupted, resent, noisy but good
  ShortWaits();
  EXPECT_EQ(Darvix_GetParameter(link, 40, 3, value), 0);
  ASSERT_EQ(WaitForRequests(4), 4u);

  const SimCounts one = Bus().Counts(1);
  EXPECT_EQ(one.requests, 3u);
  EXPECT_EQ(one.replies, 2u);
  EXPECT_EQ(one.dropped, 1u);
  EXPECT_EQ(one.corrupted, 1u);
  EXPECT_EQ(one.noise, 1u);
  EXPECT_EQ(one.silent, 0u);
  EXPECT_EQ(Bus().Counts(40).silent, 1u);
  EXPECT_EQ(Bus().TotalCounts().requests, 4u);
  // An ID with no traffic, even -1, gives zero counts.
  EXPECT_EQ(Bus().Counts(-1).requests, 0u);
  EXPECT_EQ(Bus().Console("counts"),
            "id 1: requests 3, replies 2, dropped 1, corrupted 1, noise 1, silent 0\n"
            "id 40: requests 1, replies 0, dropped 0, corrupted 0, noise 0, silent 1\n"
            "total: requests 4, replies 2, dropped 1, corrupted 1, noise 1, silent 1");

  const LinkStatsSnapshot tool = link.Stats();
  // The tool lists only IDs that carried traffic, with ID 1 first.
  ASSERT_EQ(tool.drives.size(), 2u);
  const DriveLinkStats& d1 = tool.drives[0];
  EXPECT_EQ(d1.requests, one.requests);
  EXPECT_EQ(d1.replies, one.replies);
  // Both a dropped reply and silence at an empty ID look like a time-out to the tool.
  EXPECT_EQ(d1.timeouts, one.dropped + one.silent);
  EXPECT_EQ(d1.crcFailures, one.corrupted);
  EXPECT_EQ(d1.resends, 1u);
  EXPECT_EQ(tool.drives[1].driveId, 40);
  EXPECT_EQ(tool.drives[1].timeouts, 1u);
}

TEST_F(SimLinkTest, PacedReplyIsNeverEarlierThanTheWireTimePlusLatency) {
  SimOptions options;
  options.baud = 9600;
  options.latencyMs = 20;
  // Only a lower bound is checked, since scheduling can only add delay.
  Open(options);
  std::int32_t value = 0;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Darvix_GetParameter(link, 1, 3, value), 1);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Request 10 bytes and reply 14 bytes at 10 bits a byte: 25 ms, plus the 20 ms turnaround.
  EXPECT_GE(elapsed, std::chrono::milliseconds(45));
}

// With the link device silent, the scan gives up on its first ID after six probes and closes the
// port.
TEST_F(SimLinkTest, SilentLinkDeviceEndsTheScanAfterSixProbes) {
  Open();
  ShortWaits();
  EXPECT_EQ(Bus().Console("link off"), "ok");
  DriveRecordTable table{};
  BusScan scan(link, table);
  EXPECT_EQ(scan.Run(), BusScan::Outcome::Failed);
  EXPECT_EQ(WaitForRequests(6), 6u);
  EXPECT_EQ(scan.CurrentId(), 1);
  EXPECT_EQ(link.PortOpen(), 0);
}

// The value 250 is set but not saved. Unplugged, drive 3 reports type 0 to slave info and leaves
// other requests unanswered.
TEST_F(SimLinkTest, UnpluggedDriveVanishesAndComesBackFromRom) {
  Open();
  ASSERT_EQ(Darvix_SetParameter(link, 3, 3, 250), 1);
  EXPECT_EQ(Bus().Console("unplug 3"), "ok");
  std::int32_t type = 9, v = 0;
  ASSERT_EQ(Darvix_GetSlaveInfo(link, 3, type, v, v, v, v), 1);
  EXPECT_EQ(type, 0);
  ShortWaits();
  EXPECT_EQ(Darvix_GetParameter(link, 3, 3, v), 0);
  NormalWaits();
  EXPECT_EQ(Bus().Console("plug 3"), "ok");
  ASSERT_EQ(Darvix_GetParameter(link, 3, 3, v), 1);
  EXPECT_EQ(v, 100);  // the unsaved value did not survive the power cycle
}

// 25 distinct words. sum wraps modulo 2^32, like the 32-bit checksum it is compared with.
TEST_F(SimLinkTest, LinkDeviceBootLoaderTakesAddressedBlocks) {
  Open();
  std::vector<std::uint32_t> image(25);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = 0x9E3779B9u * static_cast<std::uint32_t>(i + 1);
    sum += image[i];
  }
  std::int32_t major = 0, minor = 0;
  ASSERT_EQ(Qubix_BootModeCheck(link, major, minor), 1);
  EXPECT_NE(major, 0);
  ASSERT_EQ(Qubix_EraseFlash(link), 1);
  // Out of order on purpose: the address, not the order, places a block.
  for (std::uint32_t first : {20u, 0u, 10u}) {
    // Addresses are in bytes, four per word. Starting words 20, 0 and 10 give counts min(10, 25 -
    // first) = 5, 10, 10 at byte addresses 80, 0 and 40.
    const int count = std::min<int>(10, static_cast<int>(image.size() - first));
    ASSERT_EQ(Qubix_WriteFlashBlock(link, 4 * first, image.data() + first, count), 1);
    EXPECT_EQ(LastStatus(), 0);
  }
  std::uint32_t checksum = 0;
  ASSERT_EQ(Qubix_GetFlashChecksum(link, 25, checksum), 1);
  EXPECT_EQ(checksum, sum);
  EXPECT_EQ(Bus().LinkFlash(), image);

  // A block at an address that is not a word boundary is refused.
  ASSERT_EQ(Qubix_WriteFlashBlock(link, 2, image.data(), 1), kDriveRefused);
  // Status 129 marks the misaligned block, where 128 marks a drive command sent to the link
  // device.
  EXPECT_EQ(LastStatus(), 129);
}

// The five bytes start a frame that never ends. With a manual clock, AdvanceClock(150) stands for
// quiet time on the line. After it, the partial frame must not merge with the next request, which
// gets its reply with value 100.
TEST_F(SimLinkTest, RequestBrokenOffDoesNotSwallowTheNextOne) {
  SimOptions options;
  options.manualClock = true;
  Open(options);
  // A client that went away after the start of a frame; the port has one owner at a time.
  link.Close();
  const std::uint8_t start[] = {0xBB, 0xCC, 0x01, 0x10, 0x01};
  {
    std::unique_ptr<SerialPort> port = PosixSerialPort::Open(Bus().SlavePath(), 115200);
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->Write(start, sizeof start));
    // Closing the port flushes what the simulator has not read yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waiting until all five bytes arrive matters, because closing the port would discard any the
    // simulator had not read.
    while (Bus().BytesReceived() < sizeof start && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Bus().BytesReceived(), sizeof start);
  }
  ASSERT_TRUE(Bus().Requests().empty());
  Bus().AdvanceClock(150);  // the line stays quiet a while
  ASSERT_EQ(link.Open(Bus().SlavePath(), 115200), 1);
  std::int32_t value = 0;
  EXPECT_EQ(Darvix_GetParameter(link, 1, 3, value), 1);
  EXPECT_EQ(value, 100);
}

// ID 0 addresses the link device itself, which refuses a drive parameter read.
TEST_F(SimLinkTest, LinkDeviceRefusesDriveCommands) {
  Open();
  std::int32_t value = 0;
  ASSERT_EQ(Darvix_GetParameter(link, 0, 1, value), kDriveRefused);
  EXPECT_EQ(LastStatus(), 128);
}

// Lines run in order on one bus, and only the start of each answer is checked. Refused lines leave
// earlier settings alone: "faults drop 2" keeps drop at 0.5. "unplug 5" is refused, yet "plug 5"
// succeeds, and state then lists drive 5 as plugged.
TEST_F(SimLinkTest, ConsoleAnswersAndRefusesBadLines) {
  Open();
  const struct {
    const char* line;
    const char* answerStart;
  } cases[] = {
      {"alarm 1 4", "ok"},           {"alarm 42 4", "error: "},     {"alarm 1 300", "error: "},
      {"input 2 3 1", "ok"},         {"input 2 3 2", "error: "},    {"input 2 99 1", "error: "},
      {"unplug 5", "error: "},       {"plug 5", "ok"},              {"link sideways", "error: "},
      {"faults drop 0.5", "ok"},     {"faults drop 2", "error: "},  {"faults spin 0.1", "error: "},
      {"fly away", "error: "},       {"link on", "ok"},
  };
  for (const auto& c : cases) {
    const std::string answer = Bus().Console(c.line);
    EXPECT_EQ(answer.rfind(c.answerStart, 0), 0u) << c.line << " -> " << answer;
  }
  // The starting values differ from the expected ones, so GetFaults must overwrite them.
  double drop = 0, corrupt = 1, noise = 1;
  Bus().GetFaults(drop, corrupt, noise);
  EXPECT_EQ(drop, 0.5);
  EXPECT_EQ(corrupt, 0.0);
  EXPECT_EQ(DriveOf(1).alarm, 4);
  // "input 2 3 1" sets bit 3 of drive 2's inputs, 8.
  EXPECT_EQ(DriveOf(2).inputs, 1u << 3);
  const std::string state = Bus().Console("state");
  EXPECT_NE(state.find("drive 5: plugged"), std::string::npos) << state;
  EXPECT_NE(state.find("alarm 4"), std::string::npos) << state;
}

}  // namespace
}  // namespace velmora::sim::testing
