#include "core/platform/SerialPortFactory.h"

#include <algorithm>
#include <array>

#include "core/platform/PosixSerialPort.h"

namespace velmora {

namespace {
constexpr std::array<int, 8> kLineRates = {9600,   19200,  38400,  57600,
                                           115200, 230400, 460800, 921600};
}  // namespace

// The one place that picks a backend for the platform, so the link never names one.
std::unique_ptr<SerialPort> OpenSerialPort(const std::string& path, int baud, std::string* error) {
  return PosixSerialPort::Open(path, baud, error);
}

bool IsSupportedBaud(int baud) {
  return std::find(kLineRates.begin(), kLineRates.end(), baud) != kLineRates.end();
}

}  // namespace velmora
