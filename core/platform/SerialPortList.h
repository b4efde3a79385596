#pragma once

#include <string>
#include <vector>

namespace velmora {

// What the system tells about one serial port, for telling two adapters apart. Every field but
// `path` is empty when the system does not know it.
struct SerialPortInfo {
  std::string path;          // what --port takes: "/dev/ttyUSB0", "COM3"
  std::string vendorId;      // USB vendor ID, 4 lower-case hex digits ("0403")
  std::string productId;     // USB product ID ("6001")
  std::string manufacturer;  // the USB device's own strings
  std::string product;
  std::string serialNumber;
  std::string stableName;    // a name that survives replugging: /dev/serial/by-id/...
  std::string friendlyName;  // Windows: the device's friendly name ("USB Serial Port (COM3)")
};

// One line for people: "0403:6001 FTDI FT232R USB UART, serial A50285BI, /dev/serial/by-id/..."
// (Windows: the friendly name); empty when nothing is known beyond the path.
std::string DescribePort(const SerialPortInfo& port);

#ifdef _WIN32
// Serial ports of this machine: the data of each value under HKEY_LOCAL_MACHINE
// HARDWARE\DEVICEMAP\SERIALCOMM ("COM3" ...) in the order the registry gives them, at most 100,
// names and data of at most 260 characters/bytes. Empty when the key cannot be read.
std::vector<std::string> ListSerialPorts();
// The same list from the values of an open registry key (an HKEY; tests use a scratch key).
std::vector<std::string> ListSerialPortsUnder(void* key);
// ListSerialPorts with each port's friendly name and USB IDs from the device manager (SetupAPI).
std::vector<SerialPortInfo> ListSerialPortDetails();
#else
// Serial ports of this machine: every entry of `ttyClassDir` (Linux: /sys/class/tty) that has a
// `device` link, as "/dev/NAME", ordered by name with trailing numbers compared as numbers
// (ttyS2 before ttyS10). Empty when the folder cannot be read.
std::vector<std::string> ListSerialPorts(const std::string& ttyClassDir = "/sys/class/tty");
// ListSerialPorts with what sysfs tells of each: the USB device the port hangs off (found by
// walking up from the port's `device` link to the folder with `idVendor`), and the link in
// `byIdDir` that points at the port.
std::vector<SerialPortInfo> ListSerialPortDetails(const std::string& ttyClassDir = "/sys/class/tty",
                                                  const std::string& byIdDir = "/dev/serial/by-id");
#endif

}  // namespace velmora
