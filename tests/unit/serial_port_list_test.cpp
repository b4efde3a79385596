// The sysfs form of the port list; the registry form is tried under wine.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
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

// A machine with one USB adapter and one built-in port, as sysfs and udev's by-id folder show
// them (tests/fixtures/sysfs-two-ports).
TEST(SerialPortDetails, UsbAdapterIsDescribedAndBuiltInPortIsBare) {
  const fs::path root = fs::path(VELMORA_FIXTURES_DIR) / "sysfs-two-ports";
  const std::vector<SerialPortInfo> ports = ListSerialPortDetails(
      (root / "sys/class/tty").string(), (root / "dev/serial/by-id").string());
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].path, "/dev/ttyS0");
  EXPECT_EQ(DescribePort(ports[0]), "");
  const SerialPortInfo& usb = ports[1];
  EXPECT_EQ(usb.path, "/dev/ttyUSB0");
  EXPECT_EQ(usb.vendorId, "0403");
  EXPECT_EQ(usb.productId, "6001");
  EXPECT_EQ(usb.manufacturer, "FTDI");
  EXPECT_EQ(usb.product, "FT232R USB UART");
  EXPECT_EQ(usb.serialNumber, "A50285BI");
  const std::string byId =
      (root / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string();
  EXPECT_EQ(usb.stableName, byId);
  EXPECT_EQ(DescribePort(usb), "0403:6001 FTDI FT232R USB UART, serial A50285BI, " + byId);
}

TEST(SerialPortDetails, MissingByIdFolderStillGivesTheUsbDevice) {
  const fs::path root = fs::path(VELMORA_FIXTURES_DIR) / "sysfs-two-ports";
  const std::vector<SerialPortInfo> ports =
      ListSerialPortDetails((root / "sys/class/tty").string(), (root / "absent").string());
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[1].stableName, "");
  EXPECT_EQ(ports[1].vendorId, "0403");
}

// Attributes are the device's own strings: whatever they hold, the description stays one
// bounded, printable line.
TEST_F(SerialPortListTest, HostileUsbStringsAreBoundedAndPrintable) {
  AddTty("ttyACM0", false);
  fs::create_directories(m_root / "dev" / "usb" / "intf");
  fs::create_directory_symlink(m_root / "dev" / "usb" / "intf", m_root / "ttyACM0" / "device");
  auto write = [this](const char* name, const std::string& text) {
    std::ofstream(m_root / "dev" / "usb" / name, std::ios::binary) << text;
  };
  write("idVendor", "12345\n");  // not four hex digits
  write("idProduct", "00ff\n");
  write("manufacturer", "Evil\x1b[2J\nsecond line");
  write("product", std::string(10000, 'p'));
  const std::vector<SerialPortInfo> ports = ListSerialPortDetails(m_root.string(), "");
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].vendorId, "");
  EXPECT_EQ(ports[0].manufacturer, "Evil[2J");
  EXPECT_EQ(ports[0].product, std::string(126, 'p'));
  EXPECT_EQ(DescribePort(ports[0]), "Evil[2J " + std::string(126, 'p'));
}

}  // namespace
}  // namespace velmora
#endif
