// The conventions every velmora-cli command keeps: -p/--port and VELMORA_PORT, the
// "velmora-cli:" prefix and the nearest command on usage errors, --wait in seconds, one JSON
// document per reading command, io watch's --interval and --csv, the exit-code table, and a
// terminal progress line that is drawn once per whole per cent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/IoTables.h"
#include "core/params/MotorParameters.h"
#include "core/params/ParameterTable.h"
#include "sim/SimBus.h"
#include "tests/pty/cli_run.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Splits at newlines. A trailing newline adds no empty last line, and empty text gives an empty
// vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sets an environment variable for the life of the object (the CLI inherits the environment).
class ScopedEnv {
 public:
  // Overwrites any value already set, since the third argument is 1. The destructor unsets the
  // variable rather than restoring an earlier value.
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { unsetenv(m_name); }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers here pass a string
  // literal.
  const char* m_name;
};

class CliConventions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh, empty per-process folder under gtest's temporary directory.
    m_dir = fs::path(::testing::TempDir()) / ("velmora_conv_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Options whose drive list is exactly {1, 2, 3} are treated as not chosen and switched to {3,
  // 7}, the IDs these tests address. Any other list is kept as given.
  void Start(sim::SimOptions options = {}) {
    if (options.drives == std::vector<int>{1, 2, 3}) options.drives = {3, 7};
    m_bus = std::make_unique<sim::SimBus>(std::move(options));
    std::string error;
    ASSERT_TRUE(m_bus->Start(&error)) << error;
  }
  // Puts --port first so every command runs against this fixture's simulator.
  CliResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", m_bus->SlavePath()});
    return RunCli(args);
  }

  fs::path m_dir;
  std::unique_ptr<sim::SimBus> m_bus;
};

// ---- ports ----------------------------------------------------------------------------------

TEST_F(CliConventions, PortComesFromTheLineFirstThenFromVelmoraPort) {
  Start();
  const std::string sim = m_bus->SlavePath();
  // A device that does not exist shows which source of the port was used: reaching it exits 4 and
  // names it.
  const std::string missing = "/dev/velmora-no-such-port";
  struct Case {
    const char* name;
    std::string env;  // VELMORA_PORT, "" unset
    std::vector<std::string> args;
    int exit;
    std::string errPart;
  };
  // Each case sets VELMORA_PORT or leaves it unset, runs with no fixture port, and expects an exit
  // code and a piece of stderr. For example, "-p wins over the environment" reaches the missing
  // device and exits 4.
  const Case cases[] = {
      {"environment alone", sim, {"info", "3"}, 0, ""},
      {"--port wins over the environment", missing, {"--port", sim, "info", "3"}, 0, ""},
      {"-p wins over the environment", sim, {"-p", missing, "info", "3"}, 4, missing},
      {"-p after the command", "", {"info", "3", "-p", sim}, 0, ""},
      {"-b is --baud", "", {"-p", sim, "-b", "1234", "info", "3"}, 2, "baud rate 1234"},
      {"-b with a good rate", "", {"-p", sim, "-b", "115200", "info", "3"}, 0, ""},
      {"neither", "", {"info", "3"}, 2, "VELMORA_PORT"},
      {"environment with a control character", "/dev/tty\x01", {"info", "3"}, 2, "VELMORA_PORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScopedEnv> env;
    // An empty env leaves the variable unset; otherwise ScopedEnv unsets it when the iteration
    // ends.
    if (!c.env.empty()) env = std::make_unique<ScopedEnv>("VELMORA_PORT", c.env);
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << r.err;
    if (c.exit == 0) {
      // A successful info prints a line that starts with drive ID 3 and a tab.
      EXPECT_EQ(r.out.rfind("3\t", 0), 0u) << r.out;
    }
    // An empty errPart matches any stderr, because find("") returns 0.
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
  }
}

// ---- usage errors ---------------------------------------------------------------------------

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string part;       // in stderr
  bool suggests = false;  // a "did you mean" is expected
};

// Makes gtest print the case name in failure messages instead of the struct's raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CliUsageText : public ::testing::TestWithParam<UsageCase> {};

// Every line a usage error prints starts with the prefix, the parser's own messages included,
// and only a close slip gets a suggestion. Nothing reaches stdout, exit 2.
TEST_P(CliUsageText, PrefixedAndSuggestingOnlyCloseCommands) {
  const UsageCase& c = GetParam();
  const CliResult r = RunCli(c.args);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  ASSERT_FALSE(r.err.empty());
  // Every stderr line, not just the first, must carry the prefix.
  for (const std::string& line : Lines(r.err))
    EXPECT_EQ(line.rfind("velmora-cli: ", 0), 0u) << "unprefixed: " << line;
  EXPECT_NE(r.err.find(c.part), std::string::npos) << r.err;
  // A suggestion must appear exactly when the case expects one, neither more nor less often.
  EXPECT_EQ(r.err.find("did you mean") != std::string::npos, c.suggests) << r.err;
}

// Covers slips at the top level, the second level and in help topics, plus errors that must not
// suggest; "--port scna" checks that the value of --port is not read as a command. The lambda
// names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, CliUsageText,
    ::testing::Values(
        UsageCase{"SwappedLetters", {"scna"}, "did you mean 'scan'?", true},
        UsageCase{"MissingLetter", {"--port", "/dev/null", "stats", "3"}, "did you mean 'status'?", true},
        UsageCase{"MistypedSubcommand", {"param", "gett", "3", "5"}, "did you mean 'get'?", true},
        UsageCase{"MistypedSecondLevelAfterGlobals", {"-b", "9600", "io", "shwo", "3"}, "did you mean 'show'?", true},
        UsageCase{"MistypedHelpTopic", {"help", "exit-cods"}, "did you mean 'exit-codes'?", true},
        UsageCase{"FarFromEveryCommand", {"frobnicate"}, "'frobnicate' is not a command", false},
        UsageCase{"PortValueIsNoCommand", {"--port", "scna"}, "no command given", false},
        UsageCase{"UnknownOption", {"scan", "--frob"}, "--frob", false},
        UsageCase{"MissingArgument", {"info"}, "ID", false},
        UsageCase{"GroupWithoutSubcommand", {"param"}, "subcommand is required", false},
        UsageCase{"OptionWithoutValue", {"move", "3", "--speed"}, "--speed", false},
        UsageCase{"CheckedArgument", {"--port", "/dev/null", "info", "100"}, "drive ID '100'", false}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// ---- one meaning per flag: --wait is seconds ------------------------------------------------

TEST_F(CliConventions, RawWaitIsSecondsAndTicksKeepTheOldUnit) {
  sim::SimOptions slow;
  slow.drives = {3};
  // Every reply takes 300 ms, so only waits longer than that succeed.
  slow.latencyMs = 300;
  Start(slow);
  struct Case {
    const char* name;
    std::vector<std::string> wait;
    int exit;
  };
  // The reply takes 0.3 s: a wait read in the wrong unit either times out or waits minutes.
  const Case cases[] = {
      {"0.1 s is too short", {"--wait", "0.1"}, 1},
      {"2 s is enough", {"--wait", "2"}, 0},
      {"1.5 s with decimals", {"--wait", "1.5"}, 0},
      {"50 ticks are 0.1 s", {"--wait-ticks", "50"}, 1},
      {"1000 ticks are 2 s", {"--wait-ticks", "1000"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"raw", "3", "12"};
    args.insert(args.end(), c.wait.begin(), c.wait.end());
    const CliResult r = Run(args);
    EXPECT_EQ(r.exitCode, c.exit) << r.err;
    if (c.exit == 0) {
      // A wait long enough prints the same reply line in every unit.
      EXPECT_EQ(r.out, "01 02 00 05 07\n");
    }
  }
  // Each of these must be a usage error, exit 2: 13 s and 0.0001 s are refused, 6001 ticks are
  // refused, and --wait with --wait-ticks together is refused.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--wait", "13"}, {"--wait", "0.0001"}, {"--wait-ticks", "6001"},
        {"--wait", "1", "--wait-ticks", "500"}}) {
    std::vector<std::string> args = {"raw", "3", "12"};
    args.insert(args.end(), bad.begin(), bad.end());
    // The message shows the first two words of the bad pair, enough to tell the cases apart.
    EXPECT_EQ(Run(args).exitCode, 2) << bad[0] << " " << bad[1];
  }
}

TEST_F(CliConventions, MoveWaitTakesDecimalSeconds) {
  sim::SimOptions options;
  options.drives = {3};
  Start(options);
  // The servo is switched on first so the move is actually attempted and then times out.
  ASSERT_EQ(Run({"servo", "3", "on"}).exitCode, 0);
  // Far too far to reach in a quarter second: stopped, and the time said as given.
  const CliResult r = Run({"move", "3", "--inc", "10000000", "--speed", "2000", "--wait", "0.25"});
  EXPECT_EQ(r.exitCode, 1);
  // The whole of stderr is compared, so the time must appear as 0.25, exactly as typed.
  EXPECT_EQ(r.err, "not in position after 0.25 s: stopped\n");
}

// ---- --json ---------------------------------------------------------------------------------

struct JsonCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const Json&)> check;
};

TEST_F(CliConventions, EveryReadingCommandPrintsItsDocumentedJson) {
  Start();
  // A known parameter value and a table of two items, so the documents carry values to check.
  ASSERT_EQ(Run({"param", "set", "3", "5", "120"}).exitCode, 0);
  const fs::path table = m_dir / "two.cmt";
  // Two table items of 24 fields each, the second at position -2000; table show must give back
  // these 24 fields per item.
  std::ofstream(table) << "0 0 1000 100 5000 50 60 0 0 0 65535 65535 65535 65535 0 65535 0 "
                          "65535 0 0 0 0 0 0\n"
                          "1 1 -2000 100 5000 50 60 0 0 0 65535 65535 65535 65535 0 65535 0 "
                          "65535 0 0 0 0 0 0\n";
  ASSERT_EQ(Run({"table", "load", "3", table.string()}).exitCode, 0);
  const fs::path backup = m_dir / "saved";
  // This backup of drives 3 and 7 is the folder used by the restore, dry run and diff cases below.
  ASSERT_EQ(Run({"backup", backup.string(), "--ids", "3,7"}).exitCode, 0);

  const JsonCase cases[] = {
      {"info", {"info", "7", "--json"},
       [](const Json& d) {
         EXPECT_EQ(d["id"], 7);
         EXPECT_EQ(d["type"], 1);
         EXPECT_EQ(d["firmware"], "2.0.5");
         EXPECT_TRUE(d["motorName"].is_string());
       }},
      {"param get", {"param", "get", "3", "5", "--json"},
       [](const Json& d) {
         EXPECT_EQ(d["id"], 3);
         EXPECT_EQ(d["number"], 5);
         EXPECT_EQ(d["name"], ParameterNames[5]);
         EXPECT_EQ(d["value"], 120);
       }},
      {"param get of a motor parameter", {"param", "get", "3", "100", "--json"},
       [](const Json& d) { EXPECT_EQ(d["name"], MotorParameterDefs[0].name); }},
      {"param dump", {"param", "dump", "3", "--json"},
       [](const Json& d) {
         EXPECT_EQ(d["id"], 3);
         ASSERT_EQ(d["parameters"].size(), static_cast<std::size_t>(kParameterCount));
         EXPECT_EQ(d["parameters"][5]["number"], 5);
         EXPECT_EQ(d["parameters"][5]["value"], 120);
       }},
      {"motor dump", {"motor", "dump", "3", "--json"},
       [](const Json& d) {
         // Only the defined motor parameters are listed, indexed from 0 and numbered from 100.
         ASSERT_EQ(d["parameters"].size(), static_cast<std::size_t>(kMotorParameterDefined));
         EXPECT_EQ(d["parameters"][0]["index"], 0);
         EXPECT_EQ(d["parameters"][0]["number"], 100);
         EXPECT_EQ(d["parameters"][0]["name"], MotorParameterDefs[0].name);
       }},
      {"io show", {"io", "show", "3", "--json"},
       [](const Json& d) {
         ASSERT_EQ(d["inputs"].size(), static_cast<std::size_t>(kInputRows));
         ASSERT_EQ(d["outputs"].size(), static_cast<std::size_t>(kOutputRows));
         for (const Json& row : d["inputs"]) {
           // Each input row carries a level of L or H, a string label and a numeric function.
           EXPECT_TRUE(row["level"] == "L" || row["level"] == "H") << row;
           EXPECT_TRUE(row["label"].is_string() && row["function"].is_number()) << row;
         }
       }},
      {"table show", {"table", "show", "3", "--json"},
       [](const Json& d) {
         ASSERT_EQ(d["items"].size(), 2u);
         EXPECT_EQ(d["items"][1]["item"], 1);
         EXPECT_EQ(d["items"][1]["cmd"], 1);
         EXPECT_EQ(d["items"][1]["pos"], -2000);
         EXPECT_EQ(d["items"][1]["highPps"], 5000);
         EXPECT_EQ(d["items"][1].size(), 24u);
       }},
      {"ports", {"ports", "--json"}, [](const Json& d) { EXPECT_TRUE(d["ports"].is_array()); }},
      {"scan", {"scan", "--json"},
       [](const Json& d) {
         EXPECT_EQ(d["outcome"], "found");
         EXPECT_EQ(d["drives"].size(), 2u);
       }},
      {"status", {"status", "3", "--json"},
       [](const Json& d) { EXPECT_TRUE(d["statusWord"].is_number()); }},
      {"restore dry run", {"restore", backup.string(), "--dry-run", "--json"},
       [&](const Json& d) {
         EXPECT_EQ(d["folder"], backup.string());
         EXPECT_EQ(d["dryRun"], true);
         EXPECT_EQ(d["complete"], true);
         ASSERT_EQ(d["drives"].size(), 2u);
         EXPECT_EQ(d["drives"][0]["id"], 3);
       }},
      {"backup", {"backup", (m_dir / "again").string(), "--ids", "3", "--json"},
       [&](const Json& d) {
         EXPECT_EQ(d["folder"], (m_dir / "again").string());
         EXPECT_EQ(d["complete"], true);
         EXPECT_TRUE(d["drives"].is_array());
       }},
      {"diff", {"diff", backup.string(), "bus", "--json"},
       [&](const Json& d) {
         EXPECT_EQ(d["first"], backup.string());
         EXPECT_EQ(d["second"], "bus");
         EXPECT_EQ(d["same"], true);
         EXPECT_TRUE(d["drives"].is_array() && d["onlyInFirst"].empty());
       }},
      {"restore", {"restore", backup.string(), "--ids", "7", "--json"},
       [](const Json& d) {
         EXPECT_EQ(d["dryRun"], false);
         EXPECT_EQ(d["complete"], true);
         ASSERT_EQ(d["drives"].size(), 1u);
         EXPECT_EQ(d["drives"][0]["id"], 7);
         EXPECT_EQ(d["drives"][0]["ok"], true);
         EXPECT_EQ(d["drives"][0]["message"], "restored and verified");
       }},
  };
  // The cases run in array order against one bus, so the real restore of drive 7 comes after diff
  // has compared the unchanged bus.
  for (const JsonCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = Run(c.args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Parsing without exceptions turns bad output into a non-object, which the next assertion
    // reports together with the text.
    const Json doc = Json::parse(r.out, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << r.out;
    c.check(doc);
  }
}

TEST_F(CliConventions, ParamDumpJsonTakesNoFile) {
  Start();
  // --json and an output file are not accepted together.
  const CliResult r = Run({"param", "dump", "3", (m_dir / "x.cpd").string(), "--json"});
  EXPECT_EQ(r.exitCode, 2);
  // The refusal comes before any file is written.
  EXPECT_FALSE(fs::exists(m_dir / "x.cpd"));
}

// ---- io watch --interval --csv --------------------------------------------------------------

TEST_F(CliConventions, IoWatchRecordsEveryReadingAtItsInterval) {
  Start();
  const fs::path csv = m_dir / "io.csv";
  const CliResult r =
      Run({"io", "watch", "3", "--count", "6", "--interval", "30", "--csv", csv.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The states do not change: one line on stdout, six readings in the file.
  const std::vector<std::string> out = Lines(r.out);
  // The states do not change, so stdout prints one line; the file still holds every reading.
  ASSERT_EQ(out.size(), 1u) << r.out;
  std::ifstream in(csv);
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  // One header line plus six rows.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], "time_s,inputs,outputs");
  // A row is the time in seconds with six decimals, then 12 input levels and 10 output levels,
  // each L or H.
  const std::regex row(R"(([0-9]+\.[0-9]{6}),([LH]{12}),([LH]{10}))");
  double previous = -1;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(rows[i], m, row)) << rows[i];
    // Each CSV row holds the same levels as the single line on stdout.
    EXPECT_EQ("in " + m[2].str() + " out " + m[3].str(), out[0]);
    const double t = std::stod(m[1].str());
    if (i == 1) {
      // The first reading is at time zero; each later one must be strictly later than the one
      // before.
      EXPECT_EQ(t, 0.0);
    } else {
      EXPECT_GT(t, previous) << rows[i];
    }
    previous = t;
  }
  // Polls keep a 30 ms cadence (a late one is followed by a sooner one): five periods between
  // the first reading and the sixth, where the old fixed 20 ms would take 0.1 s.
  EXPECT_GE(previous, 0.14);
  // An interval of zero is a usage error.
  EXPECT_EQ(Run({"io", "watch", "3", "--interval", "0"}).exitCode, 2);
}

// ---- exit codes -----------------------------------------------------------------------------

// "| 4 | the port ... |" rows of the README's exit-code table.
std::vector<std::pair<int, std::string>> ReadmeExitCodes() {
  // The README sits two levels above the fixtures directory.
  std::ifstream in(std::string(VELMORA_FIXTURES_DIR) + "/../../README.md");
  std::vector<std::pair<int, std::string>> rows;
  bool inTable = false;
  const std::regex row(R"(\| ([0-9]+) \| (.*) \|)");
  for (std::string line; std::getline(in, line);) {
    // Leading spaces are stripped so an indented table still matches.
    line.erase(0, line.find_first_not_of(' '));
    if (line == "| Exit | Meaning |") {
      inTable = true;
      continue;
    }
    // Lines before the header are ignored, and so is the |--- separator line.
    if (!inTable || line.rfind("|---", 0) == 0) continue;
    std::smatch m;
    // The first non-row line after the header ends the table, so only that one table is read.
    if (!std::regex_match(line, m, row)) break;
    rows.emplace_back(std::stoi(m[1].str()), m[2].str());
  }
  return rows;
}

TEST(CliHelp, ExitCodesListEveryCodeAsTheReadmeDoes) {
  const CliResult r = RunCli({"help", "exit-codes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::pair<int, std::string>> listed;
  // A help line is optional spaces, the code, two spaces and the meaning.
  const std::regex row(R"( *([0-9]+)  (.*))");
  for (const std::string& line : Lines(r.out)) {
    std::smatch m;
    if (std::regex_match(line, m, row)) listed.emplace_back(std::stoi(m[1].str()), m[2].str());
  }
  // Every code a command returns in the tests of this tier is listed.
  std::set<int> codes;
  for (const auto& [code, meaning] : listed) codes.insert(code);
  // These are the codes the tests of this tier see commands return.
  for (int code : {0, 1, 2, 3, 4, 5, 6, 129, 130, 131, 143}) EXPECT_TRUE(codes.count(code)) << code;
  // The same codes, meanings and order as the README table.
  EXPECT_EQ(ReadmeExitCodes(), listed);
}

TEST(CliHelp, TopHelpSaysWhereTheConventionsAre) {
  const CliResult r = RunCli({"--help"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("help exit-codes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"Command line\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("VELMORA_PORT"), std::string::npos) << r.out;
  // help COMMAND is the command's own help; the hidden completion command is not offered.
  const CliResult sub = RunCli({"help", "param", "get"});
  EXPECT_EQ(sub.exitCode, 0);
  EXPECT_NE(sub.out.find("velmora-cli param get"), std::string::npos) << sub.out;
  // The top help must not list the completion command.
  EXPECT_EQ(r.out.find("completion"), std::string::npos);
}

// A run builds only the command group it names: every command of the top help, named after
// global options with and without values, still finds its own help.
TEST(CliHelp, EveryCommandOfTheTopHelpAnswersItsOwnHelp) {
  const CliResult top = RunCli({"--help"});
  ASSERT_EQ(top.exitCode, 0);
  const std::string list = top.out.substr(top.out.find("Subcommands:"));
  std::vector<std::string> names;
  // Command names are lines indented by exactly two spaces, read up to the next space; lines
  // indented further are continuations.
  for (const std::string& line : Lines(list))
    if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ')
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
  // At least 20 names, so a parse that finds nothing cannot pass.
  ASSERT_GE(names.size(), 20u) << list;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Global options, some with values (--trace -, -b 9600), come before the name. The test checks
    // that a value is never taken for the command.
    const CliResult r = RunCli({"--trace", "-", "-b", "9600", "--log", name, "--help"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("velmora-cli " + name), std::string::npos) << r.out;
  }
}

// ---- terminal progress ----------------------------------------------------------------------

// Runs the CLI with stderr on a pseudo-terminal (the progress line is only for a terminal).
CliResult RunWithTerminalStderr(const std::vector<std::string>& args) {
  CliResult result;
  // The child opens the slave side as stderr, so the CLI sees a terminal there, while stdout goes
  // to an ordinary pipe.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
  const std::string slavePath = ptsname(master);
  int outPipe[2];
  if (pipe(outPipe) != 0) return result;
  const std::string path = CliPath();
  // The argv pointers point into path and args, both of which stay alive until execv.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    close(outPipe[0]);
    close(outPipe[1]);
    close(master);
    execv(path.c_str(), argv.data());
    // Reached only if execv fails; _exit leaves the child without running the test process's exit
    // handlers.
    _exit(127);
  }
  close(outPipe[1]);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {master, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  bool exited = false;
  int status = 0;
  // The pty never reports end of file while the parent holds the master: read until the child
  // has ended and both are drained.
  for (;;) {
    // After the child has exited, a shorter wait only drains the output that is left.
    const int ready = poll(fds, 2, exited ? 50 : 200);
    bool any = false;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
        any = true;
      } else if (i == 0) {
        close(fds[0].fd);
        fds[0].fd = -1;
      } else {
        // A failed or empty read on the master stops polling it, but the master itself is closed
        // only once, after the loop.
        fds[1].fd = -1;  // the slave side is gone
      }
    }
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    // Stops once the child has exited and a round either timed out or read nothing.
    if (exited && (ready == 0 || !any)) break;
  }
  if (fds[0].fd >= 0) close(fds[0].fd);
  close(master);
  // A child ended by a signal leaves exitCode at its default value.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

TEST_F(CliConventions, DownloadProgressIsDrawnOncePerWholePercent) {
  sim::SimOptions options;
  options.drives = {3};
  // Paced, so the download lasts long enough (about a second) to show a rate and a time left.
  options.baud = 921600;
  Start(options);
  const fs::path image = m_dir / "fw.bin";
  {
    std::ofstream file(image, std::ios::binary);
    // 64 KiB of bytes that vary from one to the next, written in binary mode.
    for (int i = 0; i < 64 * 1024; ++i) file.put(static_cast<char>(i * 13 + 1));
  }
  const CliResult r = RunWithTerminalStderr(
      {"--port", m_bus->SlavePath(), "firmware", "drive", "3", image.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Each drawing starts by clearing the line; 1,639 blocks must not mean 1,639 drawings.
  std::size_t drawings = 0;
  // Counts each carriage return plus clear-line sequence followed by "drive 3 [", which marks one
  // drawing of the line.
  for (std::size_t at = r.err.find("\r\033[Kdrive 3 ["); at != std::string::npos;
       at = r.err.find("\r\033[Kdrive 3 [", at + 1))
    ++drawings;
  EXPECT_GE(drawings, 50u) << "the progress line is not drawn";
  // One drawing per whole per cent allows at most 101, from 0 to 100 %, plus 5 of slack.
  EXPECT_LE(drawings, 101u + 5u);
  EXPECT_EQ(r.err.find("ADDRESS"), std::string::npos) << "address lines only off a terminal";
  // Each block's line shows the share written before it, so the last one drawn is 99 %.
  EXPECT_NE(r.err.find(" 99%"), std::string::npos);
  // The line must show a rate, given per second.
  EXPECT_NE(r.err.find("/s  "), std::string::npos) << "no rate";
  EXPECT_NE(r.err.find(" left"), std::string::npos) << "no time left";
  // The whole terminal output stays under 16 KiB, a quarter of the image size.
  EXPECT_LT(r.err.size(), 16u * 1024u) << "terminal output of a 64 KiB download";
}

}  // namespace
}  // namespace velmora::testing
