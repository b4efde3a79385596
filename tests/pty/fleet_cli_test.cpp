// velmora-cli backup, restore and diff against the simulator: a backup of changed drives
// restored into a bus at its defaults reads back equal, single changes show in the diff,
// an unplugged drive leaves a backup that says so, a restore that cannot be trusted sends no
// setting, a backup that fails in any way leaves the one it was to replace whole, and a stop
// request says what it leaves.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/drive/DriveOps.h"
#include "core/io/IoTables.h"
#include "core/params/ParameterTable.h"
#include "core/fleet/BackupFolder.h"
#include "core/files/Sha256.h"
#include "core/link/Link.h"
#include "core/table/PosTable.h"
#include "core/version/Version.h"
#include "sim/SimBus.h"
#include "tests/common/FileBytes.h"
#include "tests/pty/cli_run.h"
#include "tests/common/OpsOut.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kGetSlaveInfo = 18;

PosTableItem MakeItem(std::uint16_t cmd, std::int32_t pos) {
  PosTableItem item{};
  item.cmd = cmd;
  item.pos = pos;
  item.lowPps = 100;
  item.highPps = 20000;
  item.accel = 20;
  item.decel = 30;
  item.jpTable = item.conJpt0 = item.conJpt1 = item.conJpt2 = 0xFFFF;
  item.loopJpt = item.loopClr = 0xFFFF;
  return item;
}

sim::SimOptions ThreeDrives() {
  sim::SimOptions options;
  options.drives = {1, 3, 7};
  return options;
}

// Replies 1 ms late: a backup or restore then runs long enough to be stopped in its middle.
sim::SimOptions SlowThreeDrives() {
  sim::SimOptions options = ThreeDrives();
  options.latencyMs = 1;
  return options;
}

// The CLI as a child that the test can signal while it runs; stdout and stderr go to files
// beside the folders under test. `inChild` runs in the child before exec (a working folder,
// a file size limit).
class CliChild {
 public:
  struct End {
    int exitCode = -1;  // -1 when a signal ended it
    int signal = 0;
    std::string out;
    std::string err;
  };

  CliChild(const fs::path& dir, const std::vector<std::string>& args,
           const std::function<void()>& inChild = {})
      : m_out(dir / "child.out"), m_err(dir / "child.err") {
    const std::string path = CliPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string out = m_out.string();
    const std::string err = m_err.string();
    m_pid = fork();
    if (m_pid == 0) {
      dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
      dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
      if (inChild) inChild();
      execv(path.c_str(), argv.data());
      _exit(127);
    }
  }
  ~CliChild() {
    if (m_pid > 0 && !m_done) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    fs::remove(m_out);
    fs::remove(m_err);
  }

  // Waits (at most 60 s) for `condition` while the child runs; false when it ended first.
  bool RunsUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
        m_done = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  void Signal(int signal) { kill(m_pid, signal); }
  End Wait() {
    if (!m_done) waitpid(m_pid, &m_status, 0);
    m_done = true;
    End end;
    if (WIFEXITED(m_status)) end.exitCode = WEXITSTATUS(m_status);
    if (WIFSIGNALED(m_status)) end.signal = WTERMSIG(m_status);
    end.out = Slurp(m_out);
    end.err = Slurp(m_err);
    return end;
  }

 private:
  fs::path m_out;
  fs::path m_err;
  pid_t m_pid = -1;
  int m_status = 0;
  bool m_done = false;
};

// The folders beside `folder` named after it ("saved.partial-...", "saved.replaced-...").
std::vector<fs::path> Beside(const fs::path& folder, const std::string& suffix) {
  std::vector<fs::path> found;
  const std::string prefix = folder.filename().string() + suffix;
  for (const auto& entry : fs::directory_iterator(folder.parent_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  return found;
}

bool Missing(const Manifest& manifest, int id) {
  for (const ManifestMissing& m : manifest.missing)
    if (m.id == id) return true;
  return false;
}

class FleetCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_bus.Start(&error)) << error;
    ASSERT_TRUE(m_fresh.Start(&error)) << error;
    char pattern[] = "/tmp/velmora-fleetcli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    ASSERT_EQ(link.Open(m_bus.SlavePath(), 115200), 1);
  }
  void TearDown() override {
    link.Close();
    fs::remove_all(m_dir);
  }
  Link link;

  // Runs the CLI on `bus`; the test's own link lets go of the line meanwhile and then opens
  // `bus` for the test's next requests.
  CliResult Run(sim::SimBus& bus, std::vector<std::string> args) {
    link.Close();
    args.insert(args.begin(), {"--port", bus.SlavePath()});
    CliResult r = RunCli(args);
    link.Open(bus.SlavePath(), 115200);
    return r;
  }

  // Every drive of the open bus moved off its defaults in parameters, motor parameters, I/O
  // and table, and stored.
  void ChangeEveryDrive() {
    for (const std::uint8_t id : {1, 3, 7}) {
      ASSERT_EQ(Darvix_SetParameter(link, id, 5, 100 - id), 1);
      ASSERT_EQ(Darvix_SetParameter(link, id, 2, 1000 + id), 1);
      ASSERT_EQ(Darvix_SetParameter(link, id, 104, 3 + id), 1);
      ASSERT_EQ(Darvix_SetIOAssignMap(link, id, 15, 14, 1), 1);  // INPUT0: Stop, high
      ASSERT_EQ(Darvix_SetIOAssignMap(link, id, 2, 17, 0), 1);   // output 2: User OUT0
      const PosTableItem first = MakeItem(1, 1000 * id);
      const PosTableItem last = MakeItem(0, -7 * id);
      ASSERT_EQ(Darvix_SetPosTableItem(link, id, 0, reinterpret_cast<const std::uint8_t*>(&first)), 1);
      ASSERT_EQ(Darvix_SetPosTableItem(link, id, 255, reinterpret_cast<const std::uint8_t*>(&last)), 1);
      ASSERT_EQ(Darvix_SaveAllParameters(link, id), 1);
    }
  }

  sim::SimBus m_bus{ThreeDrives()};
  sim::SimBus m_fresh{ThreeDrives()};
  fs::path m_dir;
};

TEST_F(FleetCli, RestoredIntoDefaultsDiffsEmptyAndSingleChangesShow) {
  ChangeEveryDrive();
  const std::string backup = (m_dir / "backup").string();
  const CliResult saved = Run(m_bus, {"backup", backup});
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_EQ(saved.out, "1\tsaved\n3\tsaved\n7\tsaved\n");

  // The fresh bus still differs from the backup: the diff says so before the restore.
  EXPECT_EQ(Run(m_fresh, {"diff", backup, "bus"}).exitCode, 1);
  const CliResult restored = Run(m_fresh, {"restore", backup});
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(restored.out,
            "1\trestored and verified\n3\trestored and verified\n7\trestored and verified\n");
  const CliResult same = Run(m_fresh, {"diff", backup, "bus"});
  EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
  EXPECT_EQ(same.out, "");
  // The restore was stored: a power cycle keeps it.
  ASSERT_TRUE(m_fresh.Unplug(3));
  ASSERT_TRUE(m_fresh.Plug(3));
  EXPECT_EQ(Run(m_fresh, {"diff", "bus", backup}).exitCode, 0);

  struct Change {
    const char* name;
    std::function<void()> apply;
    std::string line;  // the one line the diff of backup against bus prints
  };
  const PosTableItem changed = [] {
    PosTableItem item = MakeItem(1, 3000);
    item.highPps = 12345;
    return item;
  }();
  const std::vector<Change> changes = {
      {"parameter", [this] { ASSERT_EQ(Darvix_SetParameter(link, 3, 5, 42), 1); },
       "3\tparameter\t5\t" + std::string(ParameterNames[5]) + "\t97\t42\n"},
      {"I/O row", [this] { ASSERT_EQ(Darvix_SetIOAssignMap(link, 7, 16, 14, 0), 1); },
       "7\tio\tINPUT1\t0 NONE L\t14 " + std::string(InputFunctionName(14)) + " L\n"},
      {"table field",
       [this, &changed] {
         ASSERT_EQ(Darvix_SetPosTableItem(link, 3, 0, reinterpret_cast<const std::uint8_t*>(&changed)),
                   1);
       },
       "3\ttable\t0\tHIGHPPS\t20000\t12345\n"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run(m_fresh, {"restore", backup}).exitCode, 0);
    c.apply();
    const CliResult diff = Run(m_fresh, {"diff", backup, "bus"});
    EXPECT_EQ(diff.exitCode, 1);
    EXPECT_EQ(diff.out, c.line);
  }
}

TEST_F(FleetCli, JsonOfBackupAndDiff) {
  ChangeEveryDrive();
  const std::string backup = (m_dir / "json").string();
  const CliResult saved = Run(m_bus, {"backup", backup, "--ids", "7,1", "--json"});
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_NE(saved.out.find("\"complete\": true"), std::string::npos) << saved.out;
  EXPECT_NE(saved.out.find("\"name\": \"drive-07.cmt\""), std::string::npos);
  EXPECT_EQ(saved.out.find("drive-03"), std::string::npos);
  ASSERT_EQ(Darvix_SetParameter(link, 1, 5, 42), 1);
  const CliResult diff = Run(m_bus, {"diff", backup, "bus", "--json"});
  EXPECT_EQ(diff.exitCode, 1);
  EXPECT_NE(diff.out.find("\"onlyInSecond\": [\n    3\n  ]"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("\"kind\": \"parameter\""), std::string::npos);
  EXPECT_NE(diff.out.find("\"second\": \"42\""), std::string::npos);
}

TEST_F(FleetCli, UnpluggedDriveFailsItsBackupOnly) {
  ASSERT_TRUE(m_bus.Unplug(3));
  const std::string backup = (m_dir / "partial").string();
  const CliResult r = Run(m_bus, {"backup", backup, "--ids", "1,3,7"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("backup failed for drive 3"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(fs::path(backup) / "drive-03.cpd"));
  LoadedBackup loaded;
  std::string message;
  ASSERT_TRUE(LoadBackup(backup, {}, loaded, message)) << message;
  ASSERT_EQ(loaded.manifest.missing.size(), 1u);
  EXPECT_EQ(loaded.manifest.missing[0].id, 3);
  EXPECT_EQ(loaded.drives.size(), 2u);
  EXPECT_EQ(loaded.manifest.tool, "velmora " + VersionText());
}

TEST_F(FleetCli, RestoreThatCannotBeTrustedSendsNoSetting) {
  ChangeEveryDrive();
  const fs::path clean = m_dir / "clean";
  ASSERT_EQ(Run(m_bus, {"backup", clean.string()}).exitCode, 0);
  const std::string manifest = Slurp(clean / "manifest.json");

  const auto replaceFirst = [](std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // A file of the backup replaced by a link to a copy elsewhere: the hash would match.
  const auto linkOut = [this](const fs::path& dir, const std::string& name) {
    const fs::path elsewhere = m_dir / ("elsewhere-" + name);
    fs::rename(dir / name, elsewhere);
    fs::create_symlink(elsewhere, dir / name);
  };
  // Exit 2 for each: the backup does not fit this bus or does not check out, so trying again
  // will not help (a drive that does not answer is 1).
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    bool reachesBus;    // only the identity check needs the bus
    std::string error;  // part of the message on stderr
  };
  const std::vector<Case> cases = {
      {"damaged file",
       [&](const fs::path& dir) {
         const std::string bad = Slurp(dir / "drive-03.cpd") + "40:   1;\r\n";
         Spit(dir / "drive-03.cpd", bad);
         // The manifest vouches for the damaged bytes, so only the reader can catch them.
         Spit(dir / "manifest.json",
              replaceFirst(manifest, Sha256Hex(Slurp(clean / "drive-03.cpd")), Sha256Hex(bad)));
       },
       false, "drive 3, drive-03.cpd: 파일이 손상되어 열수 없습니다."},
      {"hash mismatch",
       [&](const fs::path& dir) {
         std::string table = Slurp(dir / "drive-07.cmt");
         const auto at = table.find("7000");
         ASSERT_NE(at, std::string::npos);
         table[at] = '8';
         Spit(dir / "drive-07.cmt", table);
       },
       false, "drive 7, drive-07.cmt: its SHA-256 differs from the manifest's"},
      {"path in the manifest",
       [&](const fs::path& dir) {
         Spit(dir / "manifest.json",
              replaceFirst(manifest, "\"drive-01.cid\"", "\"../drive-01.cid\""));
       },
       false, "manifest.json: drive 1: file name \"../drive-01.cid\" is not drive-01.cid"},
      {"manifest is a link", [&](const fs::path& dir) { linkOut(dir, "manifest.json"); }, false,
       "manifest.json: a symbolic link"},
      {"drive file is a link", [&](const fs::path& dir) { linkOut(dir, "drive-03.cmt"); }, false,
       "drive 3, drive-03.cmt: a symbolic link"},
      {"another drive type",
       [&](const fs::path& dir) {
         Spit(dir / "manifest.json",
              replaceFirst(manifest, "\"driveType\": 1", "\"driveType\": 2"));
       },
       true, "drive 1: drive type 1 on the bus, 2 in the backup"},
      {"another motor",
       [&](const fs::path& dir) {
         Spit(dir / "manifest.json", replaceFirst(manifest, "\"motorCode\": 7", "\"motorCode\": 3"));
       },
       true, "on the bus, 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = m_dir / c.name;
    fs::copy(clean, dir);
    c.spoil(dir);
    m_bus.ClearRequests();
    const CliResult r = Run(m_bus, {"restore", dir.string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    for (const sim::SimRequest& request : m_bus.Requests())
      EXPECT_EQ(request.command, kGetSlaveInfo) << "a setting was sent";
    if (!c.reachesBus) {
      EXPECT_TRUE(m_bus.Requests().empty());
    }
  }
}

TEST_F(FleetCli, DryRunChecksTheDrivesAndSendsNoSetting) {
  const fs::path backup = m_dir / "dry";
  ASSERT_EQ(Run(m_bus, {"backup", backup.string(), "--ids", "3,7"}).exitCode, 0);
  m_bus.ClearRequests();
  const CliResult r = Run(m_bus, {"restore", backup.string(), "--dry-run"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(m_bus.Requests().size(), 2u);
  for (const sim::SimRequest& request : m_bus.Requests()) EXPECT_EQ(request.command, kGetSlaveInfo);
  // A drive of the backup that is gone from the bus fails the check.
  ASSERT_TRUE(m_bus.Unplug(7));
  const CliResult gone = Run(m_bus, {"restore", backup.string(), "--dry-run"});
  EXPECT_EQ(gone.exitCode, 1);
  EXPECT_NE(gone.err.find("drive 7: "), std::string::npos) << gone.err;
}

TEST_F(FleetCli, BadArgumentsOpenNoPort) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"backup", "x", "--ids", "1,1"}, "named twice"},
      {{"backup", "x", "--ids", "0"}, "link device"},
      {{"backup", "x", "--ids", "1,,3"}, "drive ID"},
      {{"restore", "/nonexistent-velmora"}, "no such folder"},
      {{"diff", "/nonexistent-velmora", "bus"}, "no such folder"},
  };
  for (const auto& c : cases) {
    m_bus.ClearRequests();
    const CliResult r = Run(m_bus, c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args[0];
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_TRUE(m_bus.Requests().empty());
  }
}

// Every way a backup into a folder that holds a good backup can fail leaves that backup whole:
// its manifest unchanged and `restore --dry-run` passing. What the new run got is kept beside
// it where there is anything to keep, with a manifest that names the drives it lacks. "disk
// full" is a file size limit (RLIMIT_FSIZE, with SIGXFSZ ignored, so a write past it fails with
// EFBIG) set in the child: the small files and the manifest fit under it, a motion table does not.
TEST_F(FleetCli, FailedBackupLeavesTheBackupItWouldReplaceWhole) {
  sim::SimBus bus(SlowThreeDrives());
  std::string error;
  ASSERT_TRUE(bus.Start(&error)) << error;
  link.Close();
  ASSERT_EQ(link.Open(bus.SlavePath(), 115200), 1);
  ChangeEveryDrive();
  const fs::path saved = m_dir / "saved";
  ASSERT_EQ(Run(bus, {"backup", saved.string()}).exitCode, 0);
  link.Close();
  const std::string manifest = Slurp(saved / "manifest.json");

  std::uintmax_t limit = 0;
  for (const auto& entry : fs::directory_iterator(saved))
    if (entry.path().extension() != ".cmt") limit = std::max(limit, entry.file_size() + 1024);
  ASSERT_LT(limit, fs::file_size(saved / "drive-01.cmt"));
  const auto fileSizeLimit = [limit] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_FSIZE, &size);
  };

  struct Case {
    const char* name;
    std::function<void()> before;
    std::function<void()> inChild;
    int signal;    // sent while drive 3 is being read; 0: none
    int exitCode;  // -1: ended by the signal
    std::string err;
    bool partial;  // a partial backup is kept beside the folder
    std::function<void()> after;
  };
  const std::vector<Case> cases = {
      {"drive silent", [&bus] { ASSERT_TRUE(bus.Unplug(3)); }, {}, 0, 1,
       "drive 3 is in the backup at " + saved.string() + " but was not saved this time\n", true,
       [&bus] { ASSERT_TRUE(bus.Plug(3)); }},
      {"disk full", {}, fileSizeLimit, 0, 5, "File too large", false, {}},
      {"SIGKILL", {}, {}, SIGKILL, -1, "", true, {}},
      {"SIGINT", {}, {}, SIGINT, 130,
       "backup interrupted at drive 3\nthe backup at " + saved.string() + " is unchanged\n", true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before();
    const std::uint64_t before = bus.Counts(3).requests;
    CliChild child(m_dir, {"--port", bus.SlavePath(), "backup", saved.string()}, c.inChild);
    if (c.signal != 0) {
      ASSERT_TRUE(child.RunsUntil([&] { return bus.Counts(3).requests >= before + 20; }));
      child.Signal(c.signal);
    }
    const CliChild::End end = child.Wait();
    EXPECT_EQ(end.exitCode, c.exitCode) << end.err;
    EXPECT_NE(end.err.find(c.err), std::string::npos) << end.err;
    if (c.after) c.after();

    EXPECT_EQ(Slurp(saved / "manifest.json"), manifest);
    const CliResult dry = Run(m_fresh, {"restore", saved.string(), "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    link.Close();
    EXPECT_TRUE(Beside(saved, ".replaced-").empty());
    const std::vector<fs::path> partial = Beside(saved, ".partial-");
    ASSERT_EQ(partial.size(), c.partial ? 1u : 0u);
    if (c.partial) {
      // What it holds checks out on its own; the drive it lacks is named.
      LoadedBackup kept;
      std::string message;
      EXPECT_TRUE(LoadBackup(partial[0].string(), {}, kept, message)) << message;
      EXPECT_TRUE(Missing(kept.manifest, 3));
      if (c.signal != SIGKILL) {
        EXPECT_NE(end.err.find("the drives saved are kept at " + partial[0].string()),
                  std::string::npos)
            << end.err;
      }
      fs::remove_all(partial[0]);
    }
  }
  ASSERT_EQ(link.Open(m_bus.SlavePath(), 115200), 1);
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT each stop a backup and a restore between two
// transactions: the message says what is left where (checked against the simulator for the
// restore) and the exit code is 128 + the signal.
TEST_F(FleetCli, StopRequestSaysWhatItLeavesAndExitsWithTheSignal) {
  sim::SimBus bus(SlowThreeDrives());
  sim::SimBus fresh(SlowThreeDrives());
  std::string error;
  ASSERT_TRUE(bus.Start(&error)) << error;
  ASSERT_TRUE(fresh.Start(&error)) << error;
  link.Close();
  ASSERT_EQ(link.Open(bus.SlavePath(), 115200), 1);
  ChangeEveryDrive();
  const fs::path saved = m_dir / "saved";
  ASSERT_EQ(Run(bus, {"backup", saved.string()}).exitCode, 0);
  link.Close();
  const std::string manifest = Slurp(saved / "manifest.json");
  const auto defaults = *fresh.Drive(7);
  const auto backedUp = *bus.Drive(3);

  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    {
      const std::uint64_t before = bus.Counts(3).requests;
      CliChild child(m_dir, {"--port", bus.SlavePath(), "backup", saved.string()});
      ASSERT_TRUE(child.RunsUntil([&] { return bus.Counts(3).requests >= before + 20; }));
      child.Signal(signal);
      const CliChild::End end = child.Wait();
      EXPECT_EQ(end.exitCode, 128 + signal) << end.err;
      EXPECT_EQ(end.out,
                "1\tsaved\n3\tnot backed up: the backup was interrupted\n"
                "7\tnot backed up: the backup was interrupted\n");
      const std::vector<fs::path> partial = Beside(saved, ".partial-");
      ASSERT_EQ(partial.size(), 1u);
      EXPECT_EQ(end.err, "backup interrupted at drive 3\nthe backup at " + saved.string() +
                             " is unchanged\nthe drives saved are kept at " +
                             partial[0].string() + " (its manifest lists the missing ones)\n");
      EXPECT_EQ(Slurp(saved / "manifest.json"), manifest);
      fs::remove_all(partial[0]);
    }
    {
      // Drive 3 starts from its defaults each round (its ROM still holds them).
      ASSERT_TRUE(fresh.Unplug(3));
      ASSERT_TRUE(fresh.Plug(3));
      const std::uint64_t before = fresh.Counts(3).requests;
      CliChild child(m_dir, {"--port", fresh.SlavePath(), "restore", saved.string()});
      // The check asks drive 3 once; three more are its first parameter writes.
      ASSERT_TRUE(child.RunsUntil([&] { return fresh.Counts(3).requests >= before + 4; }));
      child.Signal(signal);
      const CliChild::End end = child.Wait();
      EXPECT_EQ(end.exitCode, 128 + signal) << end.err;
      EXPECT_EQ(end.out, "1\trestored and verified\n");
      const std::string head = "restore interrupted\ndrive 3: ";
      const std::string tail = "\ndrive 7: nothing sent\n";
      ASSERT_EQ(end.err.rfind(head, 0), 0u) << end.err;
      ASSERT_GT(end.err.size(), head.size() + tail.size());
      ASSERT_EQ(end.err.substr(end.err.size() - tail.size()), tail) << end.err;
      const std::string state =
          end.err.substr(head.size(), end.err.size() - head.size() - tail.size());

      // What the line says was written, and only that, is in the drive.
      const auto drive3 = *fresh.Drive(3);
      int writtenBelow = 0;  // parameters 0 ... writtenBelow-1 were written
      if (state.rfind("parameters written", 0) == 0) {
        writtenBelow = 32;
      } else if (state.rfind("parameters 0 to ", 0) == 0) {
        writtenBelow = std::stoi(state.substr(16)) + 1;
      } else {
        EXPECT_EQ(state.rfind("parameters not written", 0), 0u) << state;
      }
      for (const int n : {2, 5})
        EXPECT_EQ(drive3.params[n], n < writtenBelow ? backedUp.params[n] : defaults.params[n])
            << state;
      if (state.find("nothing stored in ROM") != std::string::npos) {
        EXPECT_EQ(drive3.romParams, defaults.romParams);
      } else {
        EXPECT_NE(state.find("stored in ROM, not read back"), std::string::npos) << state;
      }
      EXPECT_EQ(fresh.Drive(7)->params, defaults.params);
      EXPECT_EQ(fresh.Drive(7)->ioFunction, defaults.ioFunction);
    }
  }
  ASSERT_EQ(link.Open(m_bus.SlavePath(), 115200), 1);
}

// Where a backup can be put: a new folder (parents made), an earlier backup named with a
// trailing slash, and a symbolic link (the backup replaces the folder it points to and the link
// stays). Refused before the port opens: the current folder, a folder holding other files, a
// file. A folder that an interrupted swap left missing names what lies beside it.
TEST_F(FleetCli, BackupIntoEachKindOfFolder) {
  const auto only = [](const fs::path& dir, std::vector<std::string> names) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(found, names) << dir;
  };
  const auto loads = [](const fs::path& dir) {
    LoadedBackup loaded;
    std::string message;
    EXPECT_TRUE(LoadBackup(dir.string(), {}, loaded, message)) << message;
    EXPECT_EQ(loaded.drives.size(), 3u);
  };

  const fs::path nested = m_dir / "a" / "b";
  EXPECT_EQ(Run(m_bus, {"backup", nested.string()}).exitCode, 0);
  loads(nested);
  only(m_dir / "a", {"b"});

  const fs::path earlier = m_dir / "t";
  ASSERT_EQ(Run(m_bus, {"backup", earlier.string()}).exitCode, 0);
  ASSERT_EQ(Darvix_SetParameter(link, 1, 5, 42), 1);
  const CliResult slash = Run(m_bus, {"backup", earlier.string() + "/"});
  EXPECT_EQ(slash.exitCode, 0) << slash.err;
  EXPECT_EQ(Run(m_bus, {"diff", earlier.string(), "bus"}).exitCode, 0);
  loads(earlier);

  const fs::path target = m_dir / "real" / "target";
  ASSERT_EQ(Run(m_bus, {"backup", target.string()}).exitCode, 0);
  fs::create_directory_symlink(target, m_dir / "link");
  ASSERT_EQ(Darvix_SetParameter(link, 1, 5, 43), 1);
  const CliResult linked = Run(m_bus, {"backup", (m_dir / "link").string()});
  EXPECT_EQ(linked.exitCode, 0) << linked.err;
  EXPECT_TRUE(fs::is_symlink(m_dir / "link"));
  EXPECT_EQ(Run(m_bus, {"diff", target.string(), "bus"}).exitCode, 0);
  only(m_dir / "real", {"target"});
  only(m_dir, {"a", "link", "real", "t"});

  struct Refused {
    const char* name;
    std::function<std::string()> setUp;  // the DIR argument
    std::function<void()> inChild;
    std::string err;
  };
  Spit(m_dir / "file", "not a folder");
  const std::string cwd = earlier.string();
  const std::vector<Refused> refused = {
      {"current folder", [] { return std::string("."); },
       [cwd] {
         if (chdir(cwd.c_str()) != 0) _exit(126);
       },
       "is the current folder"},
      {"folder holding other files",
       [&] {
         Spit(earlier / "notes.txt", "keep me");
         return earlier.string();
       },
       {}, "holds \"notes.txt\", which is not part of a backup"},
      {"a file", [&] { return (m_dir / "file").string(); }, {}, "is not a folder"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    const std::string dir = c.setUp();
    link.Close();
    m_bus.ClearRequests();
    const CliChild::End end =
        CliChild(m_dir, {"--port", m_bus.SlavePath(), "backup", dir}, c.inChild).Wait();
    EXPECT_EQ(end.exitCode, 2);
    EXPECT_NE(end.err.find(c.err), std::string::npos) << end.err;
    EXPECT_TRUE(m_bus.Requests().empty());
  }
  EXPECT_EQ(Slurp(earlier / "notes.txt"), "keep me");
  ASSERT_EQ(link.Open(m_bus.SlavePath(), 115200), 1);

  // The renames of a swap cut between the two: no folder, the replaced backup beside it.
  fs::rename(nested, m_dir / "gone.replaced-20260101T000000Z");
  const CliResult gone = Run(m_bus, {"restore", (m_dir / "gone").string(), "--dry-run"});
  EXPECT_EQ(gone.exitCode, 2);
  EXPECT_NE(gone.err.find("gone: no such folder; beside it: gone.replaced-20260101T000000Z"),
            std::string::npos)
      << gone.err;
}

TEST(FleetFirmware, KeepSettingsBringsBackWhatTheDownloadReset) {
  sim::SimOptions options;
  options.drives = {3, 5};
  options.resetOnDownload = true;
  sim::SimBus bus(options);
  std::string error;
  ASSERT_TRUE(bus.Start(&error)) << error;
  char pattern[] = "/tmp/velmora-keep-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::string image(4096, '\x5a');
  Spit(dir / "fw.bin", image);

  Link link;
  ASSERT_EQ(link.Open(bus.SlavePath(), 115200), 1);
  ASSERT_EQ(Darvix_SetParameter(link, 3, 5, 77), 1);
  ASSERT_EQ(Darvix_SetParameter(link, 3, 104, 5), 1);
  ASSERT_EQ(Darvix_SetIOAssignMap(link, 3, 15, 14, 1), 1);
  const PosTableItem item = MakeItem(1, 4242);
  ASSERT_EQ(Darvix_SetPosTableItem(link, 3, 9, reinterpret_cast<const std::uint8_t*>(&item)), 1);
  ASSERT_EQ(Darvix_SaveAllParameters(link, 3), 1);
  const auto before = *bus.Drive(3);
  const auto untouched = *bus.Drive(5);
  link.Close();

  const std::string backup = (dir / "kept").string();
  const CliResult r = RunCli({"--port", bus.SlavePath(), "firmware", "drive", "3",
                              (dir / "fw.bin").string(), "--keep-settings", "--backup-dir", backup});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("backup: " + backup), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("restored\tparameter\t5\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("restored\tmotor\t104\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("restored\tio\tINPUT0\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("restored\ttable\t9\tPOS\t4242\t0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3\trestored and verified\n"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(fs::path(backup) / "manifest.json"));

  // Working and ROM copies are back, the image is in the flash, the other drive untouched.
  const auto after = *bus.Drive(3);
  EXPECT_EQ(after.params, before.params);
  EXPECT_EQ(after.romParams, before.romParams);
  EXPECT_EQ(after.motorParams, before.motorParams);
  EXPECT_EQ(after.romMotorParams, before.romMotorParams);
  EXPECT_EQ(after.ioFunction, before.ioFunction);
  EXPECT_EQ(after.romIoFunction, before.romIoFunction);
  EXPECT_EQ(after.items, before.items);
  EXPECT_EQ(after.flash.size(), image.size() / 4);
  EXPECT_EQ(bus.Drive(5)->params, untouched.params);

  // Without the option the same download leaves the drive at its defaults.
  const CliResult plain =
      RunCli({"--port", bus.SlavePath(), "firmware", "drive", "3", (dir / "fw.bin").string()});
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(bus.Drive(3)->params, before.params);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velmora::testing
