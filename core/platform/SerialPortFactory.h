#pragma once

#include <memory>
#include <string>

#include "core/link/SerialPort.h"

namespace velmora {

// Opens `path` at `baud` (one of the rates 9600 ... 921600), raw 8N1 without flow control,
// with this platform's backend, or the network line "tcp://HOST:PORT" / "rfc2217://HOST:PORT". Null on failure, with the reason in `error` when given;
// nothing stays open after a failure.
std::unique_ptr<SerialPort> OpenSerialPort(const std::string& path, int baud,
                                           std::string* error = nullptr);

// Windows device name for a port the user names: "COMn" (any case, n from 1 to 255) becomes
// the name the port rule gives for n ("COM5", "//./COM12"); anything else is a device name
// already and is kept as given.
std::string Win32PortName(const std::string& name);

// Whether `baud` is one of the line rates the tool offers.
bool IsSupportedBaud(int baud);

}  // namespace velmora
