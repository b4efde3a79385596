#pragma once

#include <string>
#include <vector>

namespace velmora {

#ifdef _WIN32
// Serial ports of this machine: the data of each value under HKEY_LOCAL_MACHINE
// HARDWARE\DEVICEMAP\SERIALCOMM ("COM3" ...) in the order the registry gives them, at most 100,
// names and data of at most 260 characters/bytes. Empty when the key cannot be read.
std::vector<std::string> ListSerialPorts();
// The same list from the values of an open registry key (an HKEY; tests use a scratch key).
std::vector<std::string> ListSerialPortsUnder(void* key);
#else
// Serial ports of this machine: every entry of `ttyClassDir` (Linux: /sys/class/tty) that has a
// `device` link, as "/dev/NAME", ordered by name with trailing numbers compared as numbers
// (ttyS2 before ttyS10). Empty when the folder cannot be read.
std::vector<std::string> ListSerialPorts(const std::string& ttyClassDir = "/sys/class/tty");
#endif

}  // namespace velmora
