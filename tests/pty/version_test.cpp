// --version of the three programs: one version for all, the licence, exit 0, and no display or
// drive needed (the man pages are made from it on a build machine).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ostream>
#include <string>

#include "core/version/Version.h"
#include "tests/pty/cli_run.h"

namespace velmora::testing {
namespace {

struct Program {
  const char* name;  // also the test name
  std::string path;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class VersionOption : public ::testing::TestWithParam<Program> {};

TEST_P(VersionOption, PrintsTheBuildVersionAndTheLicence) {
  const Program& p = GetParam();
  // Nothing to draw on: the desktop application must answer all the same.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("QT_QPA_PLATFORM");
  const CliResult r = RunProgram(p.path, {"--version"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string firstLine = r.out.substr(0, r.out.find('\n'));
  EXPECT_EQ(firstLine, p.name + std::string(" ") + VersionText());
  EXPECT_EQ(firstLine.rfind(std::string(p.name) + " " + ProjectVersion(), 0), 0u);
  EXPECT_NE(r.out.find("GPL-3.0-or-later"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(r.out.find("\n\n"), std::string::npos) << "no blank line: " << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, VersionOption,
    ::testing::Values(Program{"velmora-cli", CliPath()},
                      Program{"velmora-sim", std::string(VELMORA_BIN_DIR) + "/sim/velmora-sim"}
#ifdef VELMORA_GUI_BINARY
                      ,
                      Program{"velmora", std::string(VELMORA_GUI_BINARY)}
#endif
                      ),
    [](const ::testing::TestParamInfo<Program>& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

}  // namespace
}  // namespace velmora::testing
