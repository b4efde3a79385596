// The drive and link-device downloads ticked directly against the simulator's boot loaders:
// the frames they send, the status texts, the resend rules and every way a download ends.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/drive/DriveOps.h"
#include "core/firmware/DriveDownload.h"
#include "core/firmware/LinkDownload.h"
#include "core/link/Link.h"
#include "sim/SimRom.h"
#include "tests/pty/sim_fixture.h"

namespace velmora::sim::testing {
namespace {

constexpr std::uint8_t kWrite = 98, kChecksum = 99, kErase = 97, kBootCheck = 100;

// 103 bytes: 25 words and 3 bytes that are no part of the image.
std::shared_ptr<const FirmwareImage> Image103() {
  std::vector<std::uint8_t> bytes(103);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(7 * i + 3);
  return std::make_shared<const FirmwareImage>(FirmwareImageFromBytes(bytes.data(), bytes.size()));
}

std::vector<std::uint8_t> Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// Frames the tool has written since the link counters were reset.
int LinkRequests(const Link& link) { return static_cast<int>(link.Stats().totals.requests); }

template <typename Condition>
bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(v));
  return text;
}

class FirmwareSimTest : public SimFixture {
 protected:
  // Waits long enough for every reply that is sent, short where a reply is lost on purpose.
  void FaultWaits() { link.SetWaitUnitMilliseconds(0.3); }

  template <typename Machine>
  void Record(Machine& machine) {
    machine.SetStatusSink([this](int line, const std::string& text) {
      m_lines.push_back(std::to_string(line) + ":" + text);
    });
  }
  // Ticks to the end; the number of ticks taken.
  static int RunToEnd(StepMachine& machine, int limit = 10000) {
    int ticks = 0;
    while (!machine.Finished() && ticks < limit) {
      machine.Tick();
      ++ticks;
    }
    EXPECT_TRUE(machine.Finished());
    return ticks;
  }
  std::vector<SimRequest> RequestsOf(std::uint8_t command) {
    std::vector<SimRequest> out;
    for (const SimRequest& r : Bus().Requests())
      if (r.command == command) out.push_back(r);
    return out;
  }
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : m_lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  DriveDownload SingleDownload(int drive, int eraseAttempts = FirmwareDownload::kEraseAttempts) {
    DrivePresence present{};
    for (int id : Bus().DriveIds()) present[static_cast<std::size_t>(id)] = true;
    return DriveDownload(link, drive, m_image, false, present, eraseAttempts);
  }
  void SetFaults(int drive, const SimBootFaults& faults) {
    ASSERT_TRUE(Bus().SetBootFaults(drive, faults));
  }

  std::shared_ptr<const FirmwareImage> m_image = Image103();
  std::vector<std::string> m_lines;
};

TEST_F(FirmwareSimTest, ImageOf25WordsGoesAsBlocksOfTenTenAndFive) {
  Open();
  DriveDownload download = SingleDownload(1);
  Record(download);
  // One transaction a tick: check, erase, three blocks, the sum past the end, checksum.
  EXPECT_EQ(RunToEnd(download), 7);
  const std::string sum = Hex(m_image->checksum);
  EXPECT_EQ(m_lines, (std::vector<std::string>{
                         "1:[ 1] Boot Mode Check", "1:BOOTVER 1 2", "2:Flash Erase",
                         "2:Flash Erase OK", "2:ADDRESS : 0x0 [0][%]", "2:ADDRESS : 0x28 [40][%]",
                         "2:ADDRESS : 0x50 [80][%]", "2:CHKSUM " + sum + " " + sum}));
  EXPECT_EQ(download.GetOutcome(), FirmwareDownload::Outcome::Succeeded);
  EXPECT_EQ(download.Message(), "다운로드 성공 !");
  EXPECT_EQ(download.Progress(), 80);  // the bar never reaches 100 before the checksum

  std::vector<std::uint8_t> commands;
  for (const SimRequest& r : Bus().Requests()) commands.push_back(r.command);
  EXPECT_EQ(commands, (std::vector<std::uint8_t>{kBootCheck, kErase, kWrite, kWrite, kWrite,
                                                 kChecksum, kChecksum}));
  const std::vector<SimRequest> writes = RequestsOf(kWrite);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].payload.size(), 45u);
  EXPECT_EQ(writes[1].payload.size(), 45u);
  ASSERT_EQ(writes[2].payload.size(), 25u);  // count, 20 word bytes, 4 filler bytes
  EXPECT_EQ(writes[2].payload[0], 5);
  EXPECT_EQ(std::vector<std::uint8_t>(writes[2].payload.begin() + 1, writes[2].payload.begin() + 5),
            Le32(m_image->words[20]));
  // First one word past the image, which must read erased; the image's own query comes last.
  std::vector<std::uint8_t> past = {0x1a, 0x00, 0x00, 0x00};
  for (std::uint8_t b : Le32(m_image->checksum + 0xFFFFFFFFu)) past.push_back(b);
  EXPECT_EQ(RequestsOf(kChecksum).at(0).payload, past);
  std::vector<std::uint8_t> query = {0x19, 0x00, 0x00, 0x00};
  for (std::uint8_t b : Le32(m_image->checksum)) query.push_back(b);
  EXPECT_EQ(RequestsOf(kChecksum).at(1).payload, query);
  EXPECT_EQ(DriveOf(1).flash, m_image->words);
}

struct WriteFault {
  const char* name;
  SimBootFaults faults;
  int writesSent;      // block writes that reached the line, resends by the link included
  std::size_t landed;  // words in the drive's flash at the end
  bool succeeded;
  const char* why;     // the failure line's reason, empty on success
};

// ctest shows the parameter after the case name: the name, not the struct's bytes.
void PrintTo(const WriteFault& fault, std::ostream* os) { *os << fault.name; }

class DriveWriteFaults : public FirmwareSimTest,
                         public ::testing::WithParamInterface<WriteFault> {};

SimBootFaults::Range Writes(int first, int count = 1) { return {first, count}; }
SimBootFaults LoseRequest(SimBootFaults::Range r) { SimBootFaults f; f.loseRequest = r; return f; }
SimBootFaults LoseReply(SimBootFaults::Range r) { SimBootFaults f; f.loseReply = r; return f; }
SimBootFaults CorruptReply(SimBootFaults::Range r) { SimBootFaults f; f.corruptReply = r; return f; }

// The image has blocks 1, 2 (middle) and 3 (last, five words). Success only when the flash
// holds exactly the image: a block whose reply was lost or damaged is looked up with prefix
// checksums, never resent blindly.
INSTANTIATE_TEST_SUITE_P(
    UnclearReplies, DriveWriteFaults,
    ::testing::Values(
        // The drive never saw it: the checksum shows it absent, the resend repairs the download.
        WriteFault{"LostRequestIsResent", LoseRequest(Writes(2)), 4, 25, true, ""},
        // The drive took the block: the checksum shows it once, nothing is resent.
        WriteFault{"LostReplyMiddleIsNotResent", LoseReply(Writes(2)), 3, 25, true, ""},
        WriteFault{"LostReplyLastIsNotResent", LoseReply(Writes(3)), 3, 25, true, ""},
        // The link resends once after a bad CRC; the drive appends the block again.
        WriteFault{"CorruptReplyMiddleLandsTwice", CorruptReply(Writes(2)), 3, 30, false,
                   "ADDRESS 0x28: the block landed twice"},
        WriteFault{"CorruptReplyLastLandsTwice", CorruptReply(Writes(3)), 4, 30, false,
                   "ADDRESS 0x50: the block landed twice"},
        WriteFault{"TwoCorruptRepliesLandTwice", CorruptReply(Writes(2, 2)), 3, 30, false,
                   "ADDRESS 0x28: the block landed twice"},
        // Three requests of the first block lost: the third time the download gives up.
        WriteFault{"ThirdLostRequestEndsTheDownload", LoseRequest(Writes(1, 3)), 3, 0, false,
                   "ADDRESS 0x0: the block did not reach the drive"}),
    [](const ::testing::TestParamInfo<WriteFault>& info) { return std::string(info.param.name); });

TEST_P(DriveWriteFaults, NeverASuccessUnlessTheFlashIsTheImage) {
  const WriteFault& fault = GetParam();
  Open();
  FaultWaits();
  SetFaults(1, fault.faults);
  DriveDownload download = SingleDownload(1);
  Record(download);
  RunToEnd(download);
  EXPECT_EQ(RequestsOf(kWrite).size(), static_cast<std::size_t>(fault.writesSent));
  EXPECT_EQ(DriveOf(1).flash.size(), fault.landed);
  EXPECT_EQ(download.GetOutcome() == FirmwareDownload::Outcome::Succeeded, fault.succeeded);
  EXPECT_EQ(download.GetOutcome() == FirmwareDownload::Outcome::Succeeded,
            DriveOf(1).flash == m_image->words);
  if (fault.succeeded) {
    EXPECT_EQ(download.Message(), "다운로드 성공 !");
  } else {
    EXPECT_EQ(download.GetOutcome(), FirmwareDownload::Outcome::ChecksumFailed);
    EXPECT_EQ(download.Message(), std::string("다운로드 실패 !\n[ 1] ") + fault.why +
                                      "; repeat the download");
  }
}

// A block whose words sum like erased flash cannot be looked up: its unclear reply fails the
// download rather than guess.
TEST_F(FirmwareSimTest, UnclearReplyToABlockThatSumsLikeErasedFlashFails) {
  std::vector<std::uint8_t> bytes(25 * 4, 0x11);
  for (std::size_t i = 40; i < 80; ++i) bytes[i] = 0xFF;  // block 2: erased-looking words
  m_image = std::make_shared<const FirmwareImage>(FirmwareImageFromBytes(bytes.data(), bytes.size()));
  Open();
  FaultWaits();
  SetFaults(1, LoseReply(Writes(2)));
  DriveDownload download = SingleDownload(1);
  RunToEnd(download);
  EXPECT_EQ(download.GetOutcome(), FirmwareDownload::Outcome::ChecksumFailed);
  EXPECT_NE(download.Message().find("ADDRESS 0x28: "), std::string::npos) << download.Message();
}

// An erase that is answered but leaves the older, longer firmware in place: the image's own
// words match, the word past its end does not.
TEST_F(FirmwareSimTest, OldWordsPastTheImageFailTheDownload) {
  Open();
  std::vector<std::uint8_t> longer(40 * 4);
  for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<std::uint8_t>(i);
  DriveDownload first(link, 1, std::make_shared<const FirmwareImage>(
                             FirmwareImageFromBytes(longer.data(), longer.size())),
                      false, DrivePresence{});
  RunToEnd(first);
  ASSERT_EQ(first.GetOutcome(), FirmwareDownload::Outcome::Succeeded);
  EXPECT_EQ(Bus().Console("boot 1 keep-on-erase on"), "ok");
  EXPECT_EQ(Bus().Console("boot 0 keep-on-erase on"), "ok");
  for (const bool toDevice : {false, true}) {
    if (toDevice) {
      LinkDownload longLink(link, std::make_shared<const FirmwareImage>(
          FirmwareImageFromBytes(longer.data(), longer.size())));
      RunToEnd(longLink);
    }
    std::unique_ptr<FirmwareDownload> download;
    if (toDevice)
      download = std::make_unique<LinkDownload>(link, m_image);
    else
      download = std::make_unique<DriveDownload>(link, 1, m_image, false, DrivePresence{});
    RunToEnd(*download);
    EXPECT_EQ(download->GetOutcome(), FirmwareDownload::Outcome::ChecksumFailed) << toDevice;
    EXPECT_NE(download->Message().find("over 26 words: the flash does not read as the image "
                                       "followed by erased flash; repeat the download"),
              std::string::npos)
        << download->Message();
  }
}

// The line or the drive gone mid-download: the end comes within kSilentLimit requests (the
// drive) or before the next request (the line), naming the address reached.
TEST_F(FirmwareSimTest, SilentDriveEndsTheDownloadAfterThreeRequests) {
  Open();
  FaultWaits();
  DriveDownload download = SingleDownload(1);
  for (int i = 0; i < 3; ++i) download.Tick();  // check, erase, first block
  ASSERT_EQ(download.CurrentAddress(), 0x28u);
  Bus().Unplug(1);
  Bus().ClearRequests();
  const int before = LinkRequests(link);
  RunToEnd(download);
  EXPECT_EQ(LinkRequests(link) - before, 3);  // the block, then two checksum queries
  EXPECT_EQ(download.GetOutcome(), FirmwareDownload::Outcome::NoReply);
  EXPECT_EQ(download.Message(),
            "다운로드 실패 !\n[ 1] ADDRESS 0x28: no reply to 3 requests in a row; repeat the "
            "download");
}

TEST_F(FirmwareSimTest, LineGoneEndsEitherDownloadBeforeItsNextRequest) {
  for (const bool toDevice : {false, true}) {
    Open();
    std::unique_ptr<FirmwareDownload> download;
    if (toDevice)
      download = std::make_unique<LinkDownload>(link, m_image);
    else
      download = std::make_unique<DriveDownload>(link, 1, m_image, false, DrivePresence{});
    for (int i = 0; i < 3; ++i) download->Tick();
    ASSERT_FALSE(download->Finished());
    Bus().Stop();
    ASSERT_TRUE(WaitFor([this] { return link.LineGone(); }));
    const int before = LinkRequests(link);
    download->Tick();
    EXPECT_EQ(LinkRequests(link), before);  // nothing sent into a dead line
    EXPECT_EQ(download->GetOutcome(), FirmwareDownload::Outcome::NoReply);
    EXPECT_EQ(download->Message(), std::string("다운로드 실패 !\n") + (toDevice ? "" : "[ 1] ") +
                                       "ADDRESS 0x28: the line is gone; repeat the download");
    link.Close();
  }
}

TEST_F(FirmwareSimTest, MissingBootLoaderEndsAtTheCheck) {
  SimOptions options;
  options.drives = {1, 2};
  options.noBootloader = {2};
  Open(options);
  FaultWaits();
  Bus().Unplug(1);
  for (int drive : {1, 2}) {  // silent, then major version 0xFF
    Bus().ClearRequests();
    DriveDownload download = SingleDownload(drive);
    EXPECT_EQ(RunToEnd(download), 1);
    EXPECT_EQ(download.GetOutcome(), FirmwareDownload::Outcome::NoBootLoader);
    EXPECT_EQ(download.Message(), "드라이버에 부트로더가 존재하지 않습니다.");
    EXPECT_FALSE(download.BootCheckPassed());
    EXPECT_EQ(RequestsOf(kErase).size(), 0u);
  }
}

TEST_F(FirmwareSimTest, WrongChecksumFailsTheDownload) {
  Open();
  SimBootFaults faults;
  faults.wrongChecksum = true;
  SetFaults(1, faults);
  DriveDownload download = SingleDownload(1);
  Record(download);
  RunToEnd(download);
  // Already the sum over one word past the image is off.
  const std::uint32_t past = m_image->checksum + 0xFFFFFFFFu;
  EXPECT_EQ(download.Message(), "다운로드 실패 !\n[ 1] CHKSUM " + Hex(past) + " " + Hex(past + 1) +
                                    " over 26 words: the flash does not read as the image "
                                    "followed by erased flash; repeat the download");
}

// Windows and CLI alike: three erase attempts, each shown, then a clear failure.
TEST_F(FirmwareSimTest, EraseIsTriedThreeTimesEachAttemptShown) {
  Open();
  FaultWaits();
  {
    DriveDownload download = SingleDownload(1);
    Record(download);
    download.Tick();
    Bus().DropNext(2);
    RunToEnd(download);
    EXPECT_EQ(RequestsOf(kErase).size(), 3u);
    EXPECT_EQ(Lines("2:Flash Erase"),
              (std::vector<std::string>{"2:Flash Erase", "2:Flash Erase failed 1/3 (no reply)",
                                        "2:Flash Erase failed 2/3 (no reply)",
                                        "2:Flash Erase OK"}));
    EXPECT_EQ(download.Message(), "다운로드 성공 !");
  }
  Bus().ClearRequests();
  {
    DriveDownload download = SingleDownload(1);
    download.Tick();
    Bus().DropNext(3);
    RunToEnd(download);
    EXPECT_EQ(RequestsOf(kErase).size(), 3u);
    EXPECT_EQ(RequestsOf(kWrite).size(), 0u);
    EXPECT_EQ(download.GetOutcome(), FirmwareDownload::Outcome::EraseFailed);
    EXPECT_EQ(download.Message(), "[ 1] Flash Erase failed 3 times");
  }
}

TEST_F(FirmwareSimTest, RefusedEraseIsGivenUpAfterThreeAttempts) {
  Open();
  SimBootFaults faults;
  faults.refuseErase = true;
  SetFaults(1, faults);
  for (const bool toDevice : {false, true}) {
    if (toDevice) SetFaults(0, faults);
    m_lines.clear();
    std::unique_ptr<FirmwareDownload> download;
    if (toDevice)
      download = std::make_unique<LinkDownload>(link, m_image);
    else
      download = std::make_unique<DriveDownload>(link, 1, m_image, false, DrivePresence{});
    Record(*download);
    EXPECT_EQ(RunToEnd(*download), 4);  // the check, then three refused erases
    EXPECT_EQ(download->GetOutcome(), FirmwareDownload::Outcome::EraseFailed);
    EXPECT_EQ(download->LastResult(), kDriveRefused);
    EXPECT_EQ(Lines("2:").back(), "2:Flash Erase failed 3/3 (refused)");
  }
  EXPECT_TRUE(RequestsOf(kWrite).empty());
}

struct AllDrivesCase {
  const char* name;
  std::vector<int> noBootloader;
  std::vector<int> wrongChecksum;
  std::string message;
};

void PrintTo(const AllDrivesCase& c, std::ostream* os) { *os << c.name; }

class AllDrives : public FirmwareSimTest, public ::testing::WithParamInterface<AllDrivesCase> {};

INSTANTIATE_TEST_SUITE_P(
    FromDriveFive, AllDrives,
    ::testing::Values(AllDrivesCase{"EverySucceeds", {}, {}, "ALL 다운로드 성공 !"},
                      AllDrivesCase{"NineHasNoBootLoader", {9}, {}, "FAIL REPORT : [9] - No Exist\n"},
                      AllDrivesCase{"BothFail", {9}, {5}, ""}),
    [](const ::testing::TestParamInfo<AllDrivesCase>& info) { return std::string(info.param.name); });

TEST_P(AllDrives, VisitsTheSelectedDriveAndThoseAbove) {
  const AllDrivesCase& c = GetParam();
  SimOptions options;
  options.drives = {2, 5, 9};
  options.noBootloader = c.noBootloader;
  Open(options);
  for (int id : c.wrongChecksum) {
    SimBootFaults faults;
    faults.wrongChecksum = true;
    SetFaults(id, faults);
  }
  DrivePresence present{};
  present[2] = present[5] = present[9] = true;
  DriveDownload download(link, 5, m_image, true, present);
  Record(download);
  RunToEnd(download);

  std::vector<int> visited;
  for (const SimRequest& r : RequestsOf(kBootCheck)) visited.push_back(r.driveId);
  EXPECT_EQ(visited, (std::vector<int>{5, 9}));
  EXPECT_EQ(Lines("1:[ 5]").at(0), "1:[ 5] Boot Mode Check-AllMode");
  EXPECT_EQ(Lines("1:BOOTVER").at(0), "1:BOOTVER 1 2(AllMode)");
  EXPECT_EQ(download.CurrentDrive(), 100);
  std::string expected = c.message;
  if (expected.empty()) {  // drive 5's sum is already off one word past the image
    const std::uint32_t past = m_image->checksum + 0xFFFFFFFFu;
    expected = "FAIL REPORT : [5]," + Hex(past) + " " + Hex(past + 1) +
               " - Checksum Err\n [9] - No Exist\n";
  }
  EXPECT_EQ(download.Message(), expected);
  EXPECT_EQ(download.GetOutcome(), c.message.rfind("ALL", 0) == 0
                                       ? FirmwareDownload::Outcome::Succeeded
                                       : FirmwareDownload::Outcome::FailReport);
  EXPECT_TRUE(DriveOf(2).flash.empty());
}

TEST_F(FirmwareSimTest, LostChecksumReplyIsAMismatchNotThePreviousDrivesSum) {
  SimOptions options;
  options.drives = {5, 9};
  Open(options);
  FaultWaits();
  DrivePresence present{};
  present[5] = present[9] = true;
  DriveDownload download(link, 5, m_image, true, present);
  while (!(download.CurrentDrive() == 9 && download.CurrentPhase() == DriveDownload::Phase::Checksum &&
           download.PastEndChecked()) &&
         !download.Finished())
    download.Tick();
  Bus().DropNext(1);
  RunToEnd(download);
  EXPECT_EQ(download.Message(),
            "FAIL REPORT : [9]," + Hex(m_image->checksum) + " 0 - Checksum Err\n");
}

TEST_F(FirmwareSimTest, ImageSurvivesAPowerCycleButTheBootLoaderMustBeEnteredAgain) {
  Open();
  DriveDownload download = SingleDownload(1);
  RunToEnd(download);
  ASSERT_EQ(download.Message(), "다운로드 성공 !");
  EXPECT_EQ(Bus().Console("unplug 1"), "ok");
  EXPECT_EQ(Bus().Console("plug 1"), "ok");
  EXPECT_EQ(DriveOf(1).flash, m_image->words);
  EXPECT_FALSE(DriveOf(1).bootMode);
  std::uint32_t sum = 0;
  ASSERT_EQ(Darvix_GetFlashChecksum(link, 1, 25, 0, sum), 1);
  EXPECT_EQ(sum, m_image->checksum);
  // Outside the boot loader an erase and a write are refused and change nothing.
  const std::uint32_t word = 1;
  EXPECT_EQ(Darvix_EraseFlash(link, 1), kDriveRefused);
  EXPECT_EQ(Darvix_WriteFlashBlock(link, 1, &word, 1), kDriveRefused);
  EXPECT_EQ(DriveOf(1).flash, m_image->words);
  std::int32_t major = 0, minor = 0;
  ASSERT_EQ(Darvix_BootModeCheck(link, 1, major, minor), 1);
  EXPECT_EQ(Darvix_WriteFlashBlock(link, 1, &word, 1), kDriveRefused);  // still no write before an erase
}

TEST_F(FirmwareSimTest, LinkDeviceBlocksCarryTheirAddress) {
  Open();
  LinkDownload download(link, m_image);
  Record(download);
  EXPECT_EQ(RunToEnd(download), 7);
  const std::string sum = Hex(m_image->checksum);
  EXPECT_EQ(m_lines, (std::vector<std::string>{
                         "1:Boot Mode Check", "1:", "2:Flash Erase", "2:Flash Erase OK",
                         "2:ADDRESS : 0x0 [0][%]", "2:ADDRESS : 0x28 [40][%]",
                         "2:ADDRESS : 0x50 [80][%]", "2:CHKSUM " + sum + " " + sum}));
  EXPECT_EQ(download.Message(), "다운로드 성공 !");
  std::vector<std::uint32_t> addresses;
  std::vector<std::size_t> lengths;
  for (const SimRequest& r : Bus().Requests()) {
    EXPECT_EQ(r.driveId, 0);
    if (r.command != 82) continue;
    addresses.push_back(r.payload[0] | r.payload[1] << 8 | r.payload[2] << 16 | r.payload[3] << 24);
    lengths.push_back(r.payload.size());
  }
  EXPECT_EQ(addresses, (std::vector<std::uint32_t>{0x0, 0x28, 0x50}));
  EXPECT_EQ(lengths, (std::vector<std::size_t>{45, 45, 25}));
  const std::vector<SimRequest> all = Bus().Requests();
  EXPECT_EQ(all.back().command, 83);
  EXPECT_EQ(all.back().payload, (std::vector<std::uint8_t>{0x19, 0, 0, 0}));
  EXPECT_EQ(Bus().LinkFlash(), m_image->words);
}

TEST_F(FirmwareSimTest, LinkDeviceBlocksAreNeverResent) {
  Open();
  FaultWaits();
  struct Case {
    SimBootFaults faults;
    const char* message;
  };
  SimBootFaults lostReply;
  lostReply.loseReply = Writes(2);
  SimBootFaults lostRequest;
  lostRequest.loseRequest = Writes(2);
  // A lost reply after the block was written leaves the flash whole; a lost request does not.
  for (const Case& c : {Case{lostReply, "다운로드 성공 !"},
                        Case{lostRequest, "다운로드 실패 !\n"}}) {
    Bus().ClearRequests();
    SetFaults(0, c.faults);
    LinkDownload download(link, m_image);
    RunToEnd(download);
    std::size_t writes = 0;
    for (const SimRequest& r : Bus().Requests()) writes += r.command == 82 ? 1 : 0;
    EXPECT_EQ(writes, 3u);
    EXPECT_EQ(download.Message().rfind(c.message, 0), 0u) << download.Message();
  }
}

TEST_F(FirmwareSimTest, LinkDeviceWithoutBootModeReplyGoesNoFurther) {
  Open();
  FaultWaits();
  Bus().SetLinkOn(false);
  LinkDownload download(link, m_image);
  Record(download);
  EXPECT_EQ(RunToEnd(download), 1);
  EXPECT_EQ(download.GetOutcome(), FirmwareDownload::Outcome::NoBootLoader);
  EXPECT_EQ(m_lines, (std::vector<std::string>{"1:Boot Mode Check"}));
  EXPECT_EQ(Bus().Requests().size(), 1u);
}

TEST_F(FirmwareSimTest, ConsoleSetsAndClearsBootFaults) {
  Open();
  const std::pair<const char*, bool> commands[] = {
      {"boot 1 lose-reply 2 3", true},     {"boot 0 wrong-checksum on", true},
      {"boot 1 refuse-erase on", true},    {"boot 1 corrupt-reply 4", true},
      {"boot 42 clear", false},            {"boot 1 lose-reply -1", false},
      {"boot 1 lose-request 2 0", false},  {"boot 1 refuse-erase maybe", false},
      {"boot 1 lose-reply 99999999", false}, {"boot x clear", false},
  };
  for (auto [command, accepted] : commands)
    EXPECT_EQ(Bus().Console(command) == "ok", accepted) << command;
  const SimBootFaults faults = *Bus().BootFaults(1);
  EXPECT_TRUE(faults.loseReply.Covers(2) && faults.loseReply.Covers(4));
  EXPECT_FALSE(faults.loseReply.Covers(5));
  EXPECT_TRUE(faults.corruptReply.Covers(4));
  EXPECT_TRUE(faults.refuseErase);
  EXPECT_TRUE(Bus().BootFaults(0)->wrongChecksum);
  EXPECT_EQ(Bus().Console("boot 1 lose-reply 0"), "ok");
  EXPECT_FALSE(Bus().BootFaults(1)->loseReply.Covers(2));
  EXPECT_EQ(Bus().Console("boot 1 clear"), "ok");
  EXPECT_FALSE(Bus().BootFaults(1)->refuseErase);
}

// A drive whose settings go with its old firmware: the accepted erase puts working and ROM
// copies back to their defaults; a drive without the setting keeps its own.
TEST_F(FirmwareSimTest, ResetSettingsOnDownloadReturnsOnlyThatDriveToDefaults) {
  Open();
  for (const std::uint8_t id : {1, 2}) {
    ASSERT_EQ(Darvix_SetParameter(link, id, 5, 60), 1);
    ASSERT_EQ(Darvix_SetIOAssignMap(link, id, 15, 14, 1), 1);
    ASSERT_EQ(Darvix_SaveAllParameters(link, id), 1);
  }
  const SimDriveState before = DriveOf(1);
  EXPECT_EQ(Bus().Console("boot 2 reset-settings on"), "ok");
  EXPECT_TRUE(Bus().BootFaults(2)->resetSettings);
  for (const int id : {1, 2}) {
    DrivePresence present{};
    DriveDownload download(link, id, m_image, false, present);
    RunToEnd(download);
    EXPECT_EQ(download.GetOutcome(), FirmwareDownload::Outcome::Succeeded) << id;
  }
  const SimRom defaults = SimRom::Defaults();
  const SimDriveState reset = DriveOf(2);
  EXPECT_EQ(reset.params, defaults.params);
  EXPECT_EQ(reset.romParams, defaults.params);
  EXPECT_EQ(reset.ioFunction, defaults.ioFunction);
  EXPECT_EQ(reset.romIoFunction, defaults.ioFunction);
  EXPECT_EQ(DriveOf(1).params, before.params);
  EXPECT_EQ(DriveOf(1).romIoFunction, before.romIoFunction);
}

}  // namespace
}  // namespace velmora::sim::testing
