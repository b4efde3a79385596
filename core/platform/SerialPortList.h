#pragma once

#include <string>
#include <vector>

namespace velmora {

// Serial ports of this machine: every entry of `ttyClassDir` (Linux: /sys/class/tty) that has a
// `device` link, as "/dev/NAME", ordered by name with trailing numbers compared as numbers
// (ttyS2 before ttyS10). Empty when the folder cannot be read.
std::vector<std::string> ListSerialPorts(const std::string& ttyClassDir = "/sys/class/tty");

}  // namespace velmora
