// Folder names of the buses of a several-bus backup: portable, never a path of their own, and
// one per port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fleet/BusFolders.h"

namespace velmora {
namespace {

TEST(BusFolders, PortsBecomePortableFolderNames) {
  const struct {
    const char* port;
    const char* folder;
  } cases[] = {
      {"/dev/ttyUSB0", "dev-ttyUSB0"},
      {"tcp://10.0.0.5:4001", "tcp-10.0.0.5-4001"},
      {"rfc2217://plant-gw:7000", "rfc2217-plant-gw-7000"},
      {"COM3", "COM3"},
      {"\\\\.\\COM12", "COM12"},
      {"/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0",
       "dev-serial-by-id-usb-FTDI_FT232R_A1B2-if00-port0"},
      {"../../etc", "etc"},  // never a step out of DIR
      {"..", "port"},
      {"/", "port"},
      {"", "port"},
  };
  for (const auto& c : cases) EXPECT_EQ(PortFolderName(c.port), c.folder) << c.port;
  EXPECT_LE(PortFolderName(std::string(500, 'a')).size(), 80u);
}

TEST(BusFolders, EveryPortGetsAFolderOfItsOwn) {
  EXPECT_EQ(BusFolders("backups", {"/dev/ttyUSB0", "tcp://h:1", "/dev-ttyUSB0", "dev/ttyUSB0"}),
            (std::vector<std::string>{"backups/dev-ttyUSB0", "backups/tcp-h-1",
                                      "backups/dev-ttyUSB0-2", "backups/dev-ttyUSB0-3"}));
  EXPECT_EQ(BusFolders("backups/", {"COM3"}), std::vector<std::string>{"backups/COM3"});
}

}  // namespace
}  // namespace velmora
