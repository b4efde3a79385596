// The sysfs form of the port list; the registry form is tried under wine.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/SerialPortList.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A stand-in for /sys/class/tty: entries with a `device` link are ports, the others
// (virtual consoles, pseudo-terminals) are not.
class SerialPortListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-tty-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
  }
  void TearDown() override { fs::remove_all(m_root); }

  void AddTty(const std::string& name, bool withDevice) {
    fs::create_directories(m_root / name);
    // In sysfs the link points at the device's folder; a dangling link still counts.
    if (withDevice) fs::create_directory_symlink(m_root / "no-such-device", m_root / name / "device");
  }

  fs::path m_root;
};

TEST_F(SerialPortListTest, ListsOnlyTtysWithADeviceInNumericOrder) {
  for (const char* name : {"ttyS10", "tty0", "ttyUSB0", "ttyS2", "ptmx", "ttyACM1", "ttyS0"})
    AddTty(name, std::string(name) != "tty0" && std::string(name) != "ptmx");
  const std::vector<std::string> expected = {"/dev/ttyACM1", "/dev/ttyS0", "/dev/ttyS2",
                                             "/dev/ttyS10", "/dev/ttyUSB0"};
  EXPECT_EQ(ListSerialPorts(m_root.string()), expected);
}

TEST_F(SerialPortListTest, MissingFolderGivesNoPorts) {
  EXPECT_TRUE(ListSerialPorts((m_root / "absent").string()).empty());
}

}  // namespace
}  // namespace velmora
#endif
