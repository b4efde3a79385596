// velmora-cli's link counters (--stats) and JSON documents (--json) against the simulator.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimBus.h"
#include "tests/pty/cli_run.h"

namespace velmora::testing {
namespace {

using Json = nlohmann::json;

// One row of the --stats table. The counters are parsed as numbers, while the round-trip cells
// stay strings because a row with no reply shows "-".
struct StatsRow {
  std::uint64_t requests = 0, replies = 0, timeouts = 0, crcFailures = 0, resends = 0,
                retries = 0;
  std::string rttMin, rttMedian, rttMax;
};

// The table after the header line: rows by their first cell ("3", "total"). Every line of the
// table must have the header's width (right-aligned columns).
std::map<std::string, StatsRow> ParseStats(const std::string& err) {
  // Rows are keyed by their first cell, so "3", "7" and "total" each map to one row; a repeated
  // key overwrites the earlier row.
  std::map<std::string, StatsRow> rows;
  std::istringstream in(err);
  std::string line;
  std::size_t width = 0;
  while (std::getline(in, line)) {
    std::istringstream cells(line);
    std::vector<std::string> c;
    for (std::string cell; cells >> cell;) c.push_back(cell);
    // While width is 0 the header has not been seen, so lines before it (such as the low-latency
    // note or an error message) are skipped.
    if (width == 0) {
      if (c == std::vector<std::string>{"ID", "requests", "replies", "timeouts", "crc_failures",
                                        "resends", "retries", "rtt_min_ms", "rtt_med_ms",
                                        "rtt_max_ms"})
        width = line.size();
      continue;
    }
    // Every line after the header must match the header's width and have 10 cells, including any
    // stray trailing line.
    EXPECT_EQ(line.size(), width) << "not aligned: " << line;
    if (c.size() != 10) {
      ADD_FAILURE() << "row of " << c.size() << " cells: " << line;
      continue;
    }
    // stoull throws on a non-numeric counter cell, which fails the test.
    rows[c[0]] = StatsRow{std::stoull(c[1]), std::stoull(c[2]), std::stoull(c[3]),
                          std::stoull(c[4]), std::stoull(c[5]), std::stoull(c[6]), c[7], c[8],
                          c[9]};
  }
  EXPECT_NE(width, 0u) << "no header line in:\n" << err;
  return rows;
}

// The bus is built in Start so that each test picks its own options; Run dereferences m_bus, so
// Start must be called first.
class CliStatsJson : public ::testing::Test {
 protected:
  void Start(sim::SimOptions options) {
    m_bus = std::make_unique<sim::SimBus>(std::move(options));
    std::string error;
    ASSERT_TRUE(m_bus->Start(&error)) << error;
  }
  CliResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", m_bus->SlavePath()});
    return RunCli(args);
  }
  static sim::SimOptions TwoDrives() {
    sim::SimOptions options;
    options.drives = {3, 7};
    return options;
  }

  // Requests of each ID that the tool sent again after a corrupted reply: per the link's
  // rule, a corrupted first attempt is followed by its resend; a resend's fault ends it.
  std::map<int, std::uint64_t> RetriedCorruptions() const {
    // Walks the simulator's requests in order. A request is a resend when the one before it was a
    // first attempt whose reply came back corrupted. For the sequence corrupted, corrupted, ok,
    // the second request is counted as a resend, and the third is not, because a corrupted resend
    // ends that request.
    std::map<int, std::uint64_t> retried;
    bool resendNext = false;
    for (const sim::SimRequest& r : m_bus->Requests()) {
      const bool isResend = resendNext;
      // The resend is counted under the drive ID of the resent request.
      if (isResend) ++retried[r.driveId];
      resendNext = !isResend && r.fault == sim::SimRequest::Fault::Corrupted;
    }
    return retried;
  }

  std::unique_ptr<sim::SimBus> m_bus;
};

// Compares each per-ID row with the simulator's own counters, then checks that the total row adds
// up to the same figures.
void ExpectSameAsSimulator(const std::map<std::string, StatsRow>& rows, const sim::SimBus& bus,
                           const std::map<int, std::uint64_t>& retried) {
  StatsRow sum;
  for (const auto& [id, row] : rows) {
    if (id == "total") continue;
    SCOPED_TRACE("drive " + id);
    const sim::SimCounts sim = bus.Counts(std::stoi(id));
    EXPECT_EQ(row.requests, sim.requests);
    EXPECT_EQ(row.replies, sim.replies);
    // A timeout is a reply that was dropped or never sent. A corrupted reply still counts as a
    // reply, so requests equal replies plus timeouts.
    EXPECT_EQ(row.timeouts, sim.dropped + sim.silent);
    EXPECT_EQ(row.crcFailures, sim.corrupted);
    EXPECT_EQ(row.requests, row.replies + row.timeouts);
    const auto it = retried.find(std::stoi(id));
    EXPECT_EQ(row.resends, it == retried.end() ? 0u : it->second);
    EXPECT_EQ(row.retries, 0u) << "a scan probes again through its own budget, not as a job";
    sum.requests += row.requests;
    sum.timeouts += row.timeouts;
    sum.crcFailures += row.crcFailures;
    sum.resends += row.resends;
  }
  const sim::SimCounts total = bus.TotalCounts();
  // Only IDs listed in the table are summed, so an ID with traffic but no row makes this total
  // fall short.
  EXPECT_EQ(sum.requests, total.requests) << "an ID that saw traffic is missing";
  ASSERT_TRUE(rows.count("total"));
  EXPECT_EQ(rows.at("total").requests, total.requests);
  // The total row's replies and round-trip times are not compared here.
  EXPECT_EQ(rows.at("total").timeouts, sum.timeouts);
  EXPECT_EQ(rows.at("total").crcFailures, sum.crcFailures);
  EXPECT_EQ(rows.at("total").resends, sum.resends);
}

TEST_F(CliStatsJson, StatsOfAScanWithSeededFaultsMatchWhatTheSimulatorInjected) {
  sim::SimOptions options = TwoDrives();
  options.drop = 0.03;
  options.corrupt = 0.08;
  // With seed 1 these rates give at least one drop and one corruption; the two ASSERTs below fail
  // first if that stops being true.
  options.seed = 1;  // drops, retried corruptions, and a scan that ends on two bad CRCs
  Start(options);
  const CliResult r = Run({"--stats", "scan"});
  const sim::SimCounts total = m_bus->TotalCounts();
  ASSERT_GT(total.dropped, 0u) << "the seed no longer drops a reply";
  ASSERT_GT(total.corrupted, 0u) << "the seed no longer corrupts a reply";
  EXPECT_EQ(r.exitCode, 3) << r.err;
  const auto rows = ParseStats(r.err);
  ASSERT_GT(rows.size(), 2u) << r.err;
  ExpectSameAsSimulator(rows, *m_bus, RetriedCorruptions());
  // Every bad CRC but the last was resent, and the last one ended the scan with exit 3, so there
  // is exactly one more CRC failure than resends.
  EXPECT_EQ(rows.at("total").crcFailures, rows.at("total").resends + 1)
      << "the last bad CRC ended the scan without a resend";
  // The time cells are parsed as doubles and must satisfy min ≤ median ≤ max.
  EXPECT_LE(std::stod(rows.at("total").rttMin), std::stod(rows.at("total").rttMedian));
  EXPECT_LE(std::stod(rows.at("total").rttMedian), std::stod(rows.at("total").rttMax));
}

TEST_F(CliStatsJson, StatsArePrintedOnAFailureExit) {
  Start(TwoDrives());
  // With the link off, the single status request times out; the table then has only row 3 and the
  // total row.
  m_bus->SetLinkOn(false);
  const CliResult r = Run({"status", "3", "--stats"});
  EXPECT_EQ(r.exitCode, 1);
  const auto rows = ParseStats(r.err);
  ASSERT_EQ(rows.size(), 2u) << r.err;
  const StatsRow& row = rows.at("3");
  EXPECT_EQ(row.requests, 1u);
  EXPECT_EQ(row.timeouts, 1u);
  EXPECT_EQ(row.replies, 0u);
  EXPECT_EQ(row.rttMedian, "-") << "no reply, no round trip";
}

// A pseudo-terminal has no low-latency mode to ask for: the line before the counters says so.
TEST_F(CliStatsJson, StatsSayWhetherLowLatencyTook) {
  // The low-latency line must be followed straight away by the header, whose "ID" column is
  // right-aligned behind three spaces.
  Start(TwoDrives());
  const CliResult r = Run({"--stats", "info", "3"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("line " + m_bus->SlavePath() +
                       ": low latency off (the driver does not offer it)\n   ID"),
            std::string::npos)
      << r.err;
}

// Forks the CLI directly instead of calling RunCli, so the test has its pid and can send SIGINT.
TEST_F(CliStatsJson, StatsArePrintedAfterCtrlC) {
  Start(TwoDrives());
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const std::string path = CliPath();
  const std::string port = m_bus->SlavePath();
  const pid_t pid = fork();
  if (pid == 0) {
    // In the child, stderr goes to the pipe's write end and both original ends are closed;
    // _exit(127) runs only if execl fails.
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    close(err[1]);
    execl(path.c_str(), path.c_str(), "--port", port.c_str(), "--stats", "watch", "7",
          "--interval", "5", "--count", "1000000", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes its write end, so read returns 0 once the child exits and the loop below
  // ends.
  close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits, for up to 10 s, until drive 7 has seen at least 3 requests, so there are counters to
  // print.
  while (m_bus->Counts(7).requests < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(pid, SIGINT);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // SIGINT is signal 2, so the exit status is 128 + 2 = 130.
  EXPECT_EQ(WEXITSTATUS(status), 130) << "a watch ended by Ctrl-C exits 128 + SIGINT";
  const auto rows = ParseStats(text);
  ASSERT_TRUE(rows.count("7")) << text;
  EXPECT_GE(rows.at("7").requests, 3u);
  // No faults are injected, so no resends are expected and an empty map fits.
  ExpectSameAsSimulator(rows, *m_bus, {});
}

// The JSON document goes to stdout, and stderr keeps the same message as a plain scan.
TEST_F(CliStatsJson, ScanJsonListsTheDrivesFound) {
  Start(TwoDrives());
  const CliResult r = Run({"scan", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "2개의 드라이버가 연결되었습니다. ![3]\n") << "stderr keeps its message";
  const Json doc = Json::parse(r.out);
  EXPECT_EQ(doc.at("outcome"), "found");
  EXPECT_EQ(doc.at("message"), "2개의 드라이버가 연결되었습니다. ![3]");
  const Json& drives = doc.at("drives");
  ASSERT_EQ(drives.size(), 2u);
  const int ids[] = {3, 7};
  for (std::size_t i = 0; i < 2; ++i) {
    const Json& d = drives[i];
    EXPECT_EQ(d.at("id"), ids[i]);
    EXPECT_EQ(d.at("type"), 1);
    EXPECT_EQ(d.at("typeName"), "V_DRIVE-C");
    EXPECT_EQ(d.at("firmware"), "2.0.5");
    EXPECT_EQ(d.at("motor"), 7);
    EXPECT_EQ(d.at("motorName"), "60A");
  }
}

TEST_F(CliStatsJson, ScanJsonOfAFailedScanKeepsTheExitCodeAndListsNothing) {
  sim::SimOptions options = TwoDrives();
  // Every reply is corrupted, so the scan fails with exit 3 and the document lists no drives.
  options.corrupt = 1.0;
  Start(options);
  const CliResult r = Run({"scan", "--json"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "CRC에러\n");
  const Json doc = Json::parse(r.out);
  EXPECT_EQ(doc.at("outcome"), "failed");
  EXPECT_TRUE(doc.at("drives").empty());
  EXPECT_EQ(doc.at("message"), "CRC에러");
}

TEST_F(CliStatsJson, StatusJsonCarriesTheWordItsBitsPositionsAndAlarm) {
  Start(TwoDrives());
  // Servo on, an absolute move to 1500 that waits, then alarm 4 set through the console; the JSON
  // is checked against the simulator's drive 3 state.
  ASSERT_EQ(Run({"servo", "3", "on"}).exitCode, 0);
  ASSERT_EQ(Run({"move", "3", "--abs", "1500", "--speed", "5000", "--wait", "20"}).exitCode, 0);
  ASSERT_EQ(m_bus->Console("alarm 3 4"), "ok");
  const CliResult r = Run({"status", "3", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const Json doc = Json::parse(r.out);
  const auto drive = m_bus->Drive(3);
  ASSERT_TRUE(drive.has_value());
  EXPECT_EQ(doc.at("id"), 3);
  EXPECT_EQ(doc.at("statusWord"), drive->statusWord);
  char hex[16];
  // The expected hex form is "0x" followed by eight lowercase digits.
  std::snprintf(hex, sizeof hex, "0x%08x", drive->statusWord);
  EXPECT_EQ(doc.at("statusWordHex"), hex);
  std::uint32_t fromBits = 0;
  // ORing the listed bits back together must rebuild the word, which catches a set bit that was
  // left out or a bit listed that is not set.
  for (const Json& b : doc.at("bits")) {
    const int bit = b.at("bit");
    fromBits |= 1u << bit;
    if (bit == 0) {
      EXPECT_EQ(b.at("name"), "Error");
    }
    // Bits 13, 14 and 31, when set, are listed without a name.
    if (bit == 13 || bit == 14 || bit == 31) {
      EXPECT_TRUE(b.at("name").is_null());
    }
  }
  EXPECT_EQ(fromBits, drive->statusWord) << "every set bit is listed once";
  // 1500 is the move's target; the velocity is 0 because the move was waited on.
  EXPECT_EQ(doc.at("commandPosition"), 1500);
  EXPECT_EQ(doc.at("actualPosition"), drive->actualPos);
  EXPECT_EQ(doc.at("actualVelocity"), 0);
  EXPECT_EQ(doc.at("alarm"), 4);
  EXPECT_EQ(doc.at("alarmText"), "Error No.4\n\n MOTORCONNECT Error\nDrive ID : 3");
}

// No drive answers at ID 5, so the CLI prints no JSON, reports a communication error and exits 1.
TEST_F(CliStatsJson, StatusJsonOfASilentDrivePrintsNothingAndExitsOne) {
  Start(TwoDrives());
  const CliResult r = Run({"status", "5", "--json"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find("통신 에러입니다."), std::string::npos) << r.err;
}

}  // namespace
}  // namespace velmora::testing
