#include <gtest/gtest.h>

#include <string>

#include "core/platform/SerialPortFactory.h"

namespace velmora {
namespace {

// What a user types as the port and the device name the Win32 backend opens for it.
TEST(Win32PortName, ComNumbersFollowThePortRuleOtherNamesStay) {
  const struct {
    const char* typed;
    const char* opened;
  } cases[] = {
      {"COM1", "COM1"},
      {"COM9", "COM9"},
      {"COM10", "//./COM10"},
      {"com12", "//./COM12"},
      {"COM255", "//./COM255"},
      {"COM256", "COM256"},      // past the port numbers: left to the system to refuse
      {"COM0", "COM0"},
      {"COM05", "COM05"},
      {"COM", "COM"},
      {"COM1x", "COM1x"},
      {"COM12345", "COM12345"},
      {"//./COM12", "//./COM12"},
      {"\\\\.\\COM3", "\\\\.\\COM3"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Win32PortName(c.typed), c.opened) << c.typed;
}

}  // namespace
}  // namespace velmora
