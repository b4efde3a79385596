// velmora-cli with --port given several times: every bus at once, results grouped per port,
// a folder per bus, and a bus that fails failing alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/fleet/BusFolders.h"
#include "sim/SimBus.h"
#include "tests/pty/cli_run.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Starts several simulators and runs the CLI with one --port per bus, in the order the buses were
// started, so output order can be checked against bus order.
class CliBuses : public ::testing::Test {
 protected:
  // One simulator per drive list; drive IDs may repeat across buses, as on real plants.
  void Start(const std::vector<std::vector<int>>& drives) {
    // Each drive list becomes its own SimBus; a failed start stops through ASSERT_TRUE with the
    // simulator's error text.
    for (const std::vector<int>& ids : drives) {
      sim::SimOptions options;
      options.drives = ids;
      m_buses.push_back(std::make_unique<sim::SimBus>(options));
      std::string error;
      ASSERT_TRUE(m_buses.back()->Start(&error)) << error;
    }
    // The process ID keeps parallel test processes out of each other's folders; removing the
    // folder first clears what an earlier run left behind.
    m_folder = fs::path(::testing::TempDir()) / ("velmora-buses-" + std::to_string(getpid()));
    fs::remove_all(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }

  // Builds "--port A --port B ..." in bus order, which is the order in which results are expected
  // to be grouped.
  std::vector<std::string> PortArgs() const {
    std::vector<std::string> args;
    for (const auto& bus : m_buses) args.insert(args.end(), {"--port", bus->SlavePath()});
    return args;
  }
  // The port arguments come first, followed by the command and its own options.
  CliResult Run(std::vector<std::string> args) const {
    std::vector<std::string> all = PortArgs();
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(all);
  }

  std::vector<std::unique_ptr<sim::SimBus>> m_buses;
  fs::path m_folder;
};

TEST_F(CliBuses, AScanOfTwoBusesGroupsItsLinesPerPort) {
  // Drive 1 is on both buses, so its two lines differ only in their port column.
  Start({{1, 2}, {1, 5}});
  const std::string a = m_buses[0]->SlavePath(), b = m_buses[1]->SlavePath();
  const CliResult text = Run({"scan"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  // All of bus a's lines come before bus b's, and within a bus the lines follow the drive IDs in
  // ascending order.
  EXPECT_EQ(text.out, a + "\t1\tV_DRIVE-C\tVer2.0.5\t60A\n" + a + "\t2\tV_DRIVE-C\tVer2.0.5\t60A\n" +
                          b + "\t1\tV_DRIVE-C\tVer2.0.5\t60A\n" + b + "\t5\tV_DRIVE-C\tVer2.0.5\t60A\n");
  EXPECT_NE(text.err.find(a + ": 2개의 드라이버가 연결되었습니다."), std::string::npos) << text.err;

  // The JSON form holds one entry per bus, each with its port, its own exit code and its drives.
  const CliResult json = Run({"scan", "--json"});
  const auto doc = nlohmann::json::parse(json.out);
  ASSERT_EQ(doc["buses"].size(), 2u);
  EXPECT_EQ(doc["buses"][1]["port"], b);
  EXPECT_EQ(doc["buses"][1]["exit"], 0);
  // Index 1 of the second bus's drives is drive 5, the second ID in {1, 5}.
  EXPECT_EQ(doc["buses"][1]["drives"][1]["id"], 5);
}

TEST_F(CliBuses, BackupRestoreAndDiffRunPerBusInAFolderEach) {
  Start({{1, 2}, {3}});
  const CliResult backup = Run({"backup", m_folder.string()});
  ASSERT_EQ(backup.exitCode, 0) << backup.err;
  for (const auto& bus : m_buses) {
    // Each bus gets its own subfolder, named by PortFolderName from the bus path, and its manifest
    // records that port.
    const fs::path folder = m_folder / PortFolderName(bus->SlavePath());
    std::ifstream manifest(folder / "manifest.json");
    ASSERT_TRUE(manifest) << folder;
    const auto doc = nlohmann::json::parse(manifest);
    EXPECT_EQ(doc["port"], bus->SlavePath());
  }
  // A change on one bus shows on that bus alone, and the restore mends it.
  ASSERT_EQ(RunCli({"--port", m_buses[1]->SlavePath(), "param", "set", "3", "4", "77"}).exitCode, 0);
  // Exit 1 means a difference was found; the output begins with the second bus's line for drive 3,
  // parameter 4.
  const CliResult diff = Run({"diff", m_folder.string(), "bus"});
  EXPECT_EQ(diff.exitCode, 1);
  EXPECT_EQ(diff.out.rfind(m_buses[1]->SlavePath() + "\t3\tparameter\t4\t", 0), 0u) << diff.out;
  EXPECT_EQ(diff.out.find(m_buses[0]->SlavePath()), std::string::npos) << diff.out;
  const CliResult restore = Run({"restore", m_folder.string()});
  EXPECT_EQ(restore.exitCode, 0) << restore.err;
  // After the restore, diff exits 0, so the folders and the drives agree again.
  EXPECT_EQ(Run({"diff", m_folder.string(), "bus"}).exitCode, 0);
}

TEST_F(CliBuses, ABusUnpluggedMidBackupFailsAloneAndTheWorstExitWins) {
  // Four identical buses. The backup runs on another thread so the test can cut one link while the
  // backup is still in progress.
  Start({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
  auto run = std::async(std::launch::async, [this] { return Run({"backup", m_folder.string()}); });
  // Once the third bus is well into its drives, its link device goes quiet.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits until 250 requests have reached the third bus, for at most 20 s, polling every 2 ms. The
  // link is therefore cut partway through its drives, not before the backup starts.
  while (m_buses[2]->TotalCounts().requests < 250 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  m_buses[2]->SetLinkOn(false);
  const CliResult backup = run.get();
  // One failed bus makes the run exit 1 even though the other three finished.
  EXPECT_EQ(backup.exitCode, 1) << backup.err;
  for (std::size_t i = 0; i < m_buses.size(); ++i) {
    const std::string port = m_buses[i]->SlavePath();
    // Every bus except index 2 reports its drive 3 saved; the cut bus must not.
    EXPECT_EQ(backup.out.find(port + "\t3\tsaved") != std::string::npos, i != 2) << backup.out;
    // The buses that finished hold a complete backup; the unplugged one none that says so.
    std::ifstream manifest(m_folder / PortFolderName(port) / "manifest.json");
    // A backup counts as complete only when the manifest opens and its "missing" list is empty.
    const bool complete =
        manifest && nlohmann::json::parse(manifest, nullptr, false)["missing"].empty();
    EXPECT_EQ(complete, i != 2) << port;
  }
  // The failure is reported on stderr under the cut bus's own port.
  EXPECT_NE(backup.err.find(m_buses[2]->SlavePath() + ": backup failed for drive"), std::string::npos)
      << backup.err;
}

TEST_F(CliBuses, CommandsOfOneDriveTakeOnePort) {
  Start({{1}, {1}});
  const CliResult info = Run({"info", "1"});
  // info addresses a single drive, so two ports is a usage error, exit 2.
  EXPECT_EQ(info.exitCode, 2);
  EXPECT_NE(info.err.find("takes one --port"), std::string::npos) << info.err;
  // Giving the same port twice is rejected, even for scan, which takes several ports.
  const CliResult twice = RunCli({"--port", m_buses[0]->SlavePath(), "--port",
                                  m_buses[0]->SlavePath(), "scan"});
  EXPECT_EQ(twice.exitCode, 2);
  EXPECT_NE(twice.err.find("is given twice"), std::string::npos) << twice.err;
  // No request reached the bus, so both errors are caught before any traffic.
  EXPECT_EQ(m_buses[0]->TotalCounts().requests, 0u);
}

}  // namespace
}  // namespace velmora::testing
