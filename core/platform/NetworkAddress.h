#pragma once

#include <string>

namespace velmora {

// A line served over the network: "tcp://HOST:PORT" (the raw bytes of the line, as serial
// device servers and ser2net's raw mode serve it) or "rfc2217://HOST:PORT" (Telnet with the
// COM-port control option, so the tool sets the line's rate and framing itself).
struct NetworkAddress {
  enum class Kind { RawTcp, Rfc2217 };
  Kind kind = Kind::RawTcp;
  std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
  int port = 0;      // 1 ... 65535
};

// Whether `text` asks for a network line (it starts with "tcp://" or "rfc2217://"); such a
// text is never a device path.
bool IsNetworkPortName(const std::string& text);

// Reads `text` strictly: the scheme, then a host of letters, digits, '-' and '.' (at most 253
// characters) or an IPv6 address in brackets, then ':' and a decimal port from 1 to 65535,
// and nothing else. False with the reason in `error` otherwise.
bool ParseNetworkAddress(const std::string& text, NetworkAddress& address, std::string* error);

}  // namespace velmora
