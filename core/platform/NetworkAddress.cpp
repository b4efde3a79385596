/*
 * Recognises and strictly parses network line names. A case-insensitive scheme match picks raw TCP
 * or RFC 2217. Next come either a bracketed IPv6 host or a name, then a decimal port, each checked
 * character by character. Fail turns every rejection into a one-line return with its reason, and
 * the caller's address is written only after every check passed.
 */
#include "core/platform/NetworkAddress.h"

#include <cctype>

namespace velmora {
namespace {

constexpr char kRawScheme[] = "tcp://";
constexpr char kTelnetScheme[] = "rfc2217://";
constexpr std::size_t kMaxHostChars = 253;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  for (std::size_t i = 0; prefix[i] != '\0'; ++i)
    if (i >= text.size() ||
        std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i]))
      return false;
  return true;
}

// The error pointer may be null, for callers that only need the yes or no.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

bool NameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

bool Ipv6Char(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

}  // namespace

bool IsNetworkPortName(const std::string& text) {
  return StartsWithNoCase(text, kRawScheme) || StartsWithNoCase(text, kTelnetScheme);
}

bool ParseNetworkAddress(const std::string& text, NetworkAddress& address, std::string* error) {
  NetworkAddress parsed;
  std::size_t at = 0;
  if (StartsWithNoCase(text, kRawScheme)) {
    parsed.kind = NetworkAddress::Kind::RawTcp;
    at = sizeof kRawScheme - 1;
  } else if (StartsWithNoCase(text, kTelnetScheme)) {
    parsed.kind = NetworkAddress::Kind::Rfc2217;
    at = sizeof kTelnetScheme - 1;
  } else {
    return Fail(error, "a network port is tcp://HOST:PORT or rfc2217://HOST:PORT");
  }
  const std::string rest = text.substr(at);
  std::size_t colon;
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    // A close at 1 means "[]", an empty address.
    if (close == std::string::npos || close == 1)
      return Fail(error, text + ": an IPv6 address needs its closing ']'");
    parsed.host = rest.substr(1, close - 1);
    for (char c : parsed.host)
      if (!Ipv6Char(c)) return Fail(error, text + ": not an IPv6 address in the brackets");
    colon = close + 1;
    if (colon >= rest.size() || rest[colon] != ':')
      return Fail(error, text + ": the port is missing (HOST:PORT)");
  } else {
    colon = rest.rfind(':');
    if (colon == std::string::npos) return Fail(error, text + ": the port is missing (HOST:PORT)");
    parsed.host = rest.substr(0, colon);
    for (char c : parsed.host)
      if (!NameChar(c)) return Fail(error, text + ": the host may hold only letters, digits, '-' and '.'");
  }
  if (parsed.host.empty()) return Fail(error, text + ": the host is missing");
  if (parsed.host.size() > kMaxHostChars) return Fail(error, text + ": the host name is too long");
  if (parsed.host.front() == '-' || parsed.host.front() == '.')
    return Fail(error, text + ": the host may not start with '-' or '.'");
  const std::string port = rest.substr(colon + 1);
  long value = 0;
  // At most 5 digits are accepted, so the sum below stays under 100000 and cannot overflow before
  // the range check.
  if (port.empty() || port.size() > 5) return Fail(error, text + ": the port is a number from 1 to 65535");
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c)))
      return Fail(error, text + ": the port is a number from 1 to 65535");
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return Fail(error, text + ": the port is a number from 1 to 65535");
  parsed.port = static_cast<int>(value);
  // The assignment happens only here, so any failure leaves the caller's address untouched.
  address = parsed;
  return true;
}

}  // namespace velmora
