/*
 * Chooses the backend for a port name and checks rates. Names that IsNetworkPortName accepts get
 * their rate checked against a fixed table, then are parsed into an address and opened as a
 * network port. Any other name goes straight to the Windows or POSIX port. Win32PortName rewrites
 * user-typed "COMn" names for Windows.
 */
#include "core/platform/SerialPortFactory.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/link/Link.h"
#include "core/platform/NetworkAddress.h"
#include "core/platform/NetworkSerialPort.h"
#ifdef _WIN32
#include "core/platform/Win32SerialPort.h"
#else
#include "core/platform/PosixSerialPort.h"
#endif

namespace velmora {

namespace {
// The only rates IsSupportedBaud accepts: 14400, for example, is refused.
constexpr std::array<int, 8> kLineRates = {9600,   19200,  38400,  57600,
                                           115200, 230400, 460800, 921600};
}  // namespace

// The one place that picks a backend for the platform, so the link never names one.
std::unique_ptr<SerialPort> OpenSerialPort(const std::string& path, int baud, std::string* error) {
  if (IsNetworkPortName(path)) {
    // The rate is checked before the address is parsed, so a bad rate is reported even when the
    // address is also bad.
    if (!IsSupportedBaud(baud)) {
      if (error) *error = "unsupported baud rate " + std::to_string(baud);
      return nullptr;
    }
    NetworkAddress address;
    if (!ParseNetworkAddress(path, address, error)) return nullptr;
    return NetworkSerialPort::Open(address, baud, error);
  }
#ifdef _WIN32
  return Win32SerialPort::Open(path, baud, error);
#else
  return PosixSerialPort::Open(path, baud, error);
#endif
}

std::string Win32PortName(const std::string& name) {
  // Lengths 4 to 6 allow "COM" followed by one to three digits.
  if (name.size() < 4 || name.size() > 6) return name;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return name;
  int number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return name;
    number = number * 10 + (name[i] - '0');
  }
  // A leading zero or a number above 255 keeps the name as given: "COM05" and "COM256" pass
  // through unchanged, while "com12" gives 12.
  if (name[3] == '0' || number > 255) return name;
  return WindowsPortName(number);
}

bool IsSupportedBaud(int baud) {
  return std::find(kLineRates.begin(), kLineRates.end(), baud) != kLineRates.end();
}

}  // namespace velmora
