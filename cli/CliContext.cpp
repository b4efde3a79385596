/*
 * Parses command-line values strictly into integers, drive IDs, millisecond times and hex bytes,
 * throwing a UsageError that quotes the text and the accepted range. WithPort opens the context's
 * single port on its link, runs the body and closes the port however the body ends. ResultExit and
 * PrintDriveError turn an operation's result into an exit code and a coded report on stderr.
 */
#include "cli/CliContext.h"
#include "cli/Output.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <string_view>

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/link/DriveError.h"
#include "core/link/Link.h"

namespace velmora::cli {
namespace {

// Eighteen nines (999,999,999,999,999,999) still fit below the int64 maximum of about 9.22e18.
constexpr std::size_t kMaxDigits = 18;  // keeps the accumulation below below int64 overflow

// Text over 40 characters shows its first 40 and "...", so a long argument cannot swamp the
// message.
std::string Quoted(const std::string& text) {
  std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
  return "'" + shown + "'";
}

}  // namespace

std::int64_t ParseInteger(const std::string& text, const char* what, std::int64_t min,
                          std::int64_t max) {
  auto fail = [&] {
    return UsageError(std::string(what) + " " + Quoted(text) + " is not a number from " +
                      std::to_string(min) + " to " + std::to_string(max));
  };
  std::string_view digits = text;
  bool negative = false;
  // A lone sign leaves `digits` empty and fails below; "-0" and "+0" both give 0.
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.size() > kMaxDigits) throw fail();
  std::int64_t value = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) throw fail();
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  // The range is checked after the sign is applied, so "-5" fails when `min` is 0.
  if (value < min || value > max) throw fail();
  return value;
}

std::uint8_t ParseDriveId(const std::string& text) {
  // The range 0 to 99 fits a byte, so the cast keeps the value.
  return static_cast<std::uint8_t>(ParseInteger(text, "drive ID", 0, 99));
}

std::chrono::milliseconds ParseSeconds(const std::string& text, const char* what,
                                       std::int64_t maxSeconds) {
  const auto fail = [&] {
    return UsageError(std::string(what) + " " + Quoted(text) +
                      " is not a number of seconds above 0 and up to " +
                      std::to_string(maxSeconds) + ", with at most three decimals");
  };
  // For "1.25", `whole` is "1" and `fraction` is "25", giving 1000 + 2*100 + 5*10 = 1250 ms. "2."
  // and ".5" fail the check below, and a second '.' lands in `fraction` and fails its digit test.
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  // At most nine whole digits keeps `millis` times 1000 well inside int64.
  if (whole.empty() || whole.size() > 9 || (point != std::string::npos && fraction.empty()) ||
      fraction.size() > 3)
    throw fail();
  std::int64_t millis = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') throw fail();
    millis = millis * 10 + (c - '0');
  }
  std::int64_t scale = 1000;
  millis *= scale;
  for (char c : fraction) {
    if (c < '0' || c > '9') throw fail();
    scale /= 10;
    millis += (c - '0') * scale;
  }
  // "0" and "0.000" both give 0 ms and are rejected.
  if (millis <= 0 || millis > maxSeconds * 1000) throw fail();
  return std::chrono::milliseconds(millis);
}

std::uint8_t ParseHexByte(const std::string& text, const char* what) {
  std::string_view digits = text;
  // The prefix is stripped only when something follows it, so "0x" alone is read as two digits and
  // fails on the 'x'.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits.remove_prefix(2);
  unsigned value = 0;
  // At most two hex digits keeps `value` at 255 or below, so the final cast is exact.
  bool good = !digits.empty() && digits.size() <= 2;
  for (char c : digits) {
    if (!good) break;
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      good = false;
      break;
    }
    value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                   ? c - '0'
                                                   : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
  }
  if (!good)
    throw UsageError(std::string(what) + " " + Quoted(text) +
                     " is not a hexadecimal byte from 00 to ff");
  return static_cast<std::uint8_t>(value);
}

int WithPort(CliContext& ctx, const std::function<int(Link&)>& body) {
  if (ctx.port.empty()) throw UsageError("this command needs --port PATH (or the environment variable VELMORA_PORT)");
  if (ctx.ports.size() > 1)
    throw UsageError("this command takes one --port; scan, status, backup, restore, diff and "
                     "firmware all take several");
  Link& link = ctx.link;
  // The log line carries the port number, so it is known before the port opens.
  link.SetPortNo(PortNumberFromPath(ctx.port));
  LogConnect(link, ctx.baud);
  PortOpenReport report;
  // Any result other than 1 counts as a failure to open.
  if (Darvix_Connect(link, ctx.port, ctx.baud, &report) != 1) {
    // The second line says why, so the user knows what to fix.
    Err("%s\n", PortInitFailedText(TextLanguage()));
    if (!report.failure.empty()) Err("%s\n", report.failure.c_str());
    return kExitPortOpen;
  }
  // The line notes are kept on the context so that --stats can print them after the port is
  // closed.
  ctx.lineNotes = report.lineNotes;
  // The destructor closes the port both on a normal return and when `body` throws, for example a
  // UsageError.
  struct Closer {
    Link& link;
    ~Closer() { link.Close(); }
  } closer{link};
  return body(link);
}

bool WriteOut(const std::string& text) {
  return OutText(text);
}

int OutputFailedExit() {
  Err("velmora-cli: the output could not be written: %s\n", std::strerror(errno));
  return kExitFileWrite;
}

std::string CodedErrorText(int code, const std::string& text) {
  std::string coded = "error " + std::to_string(code) + ":";
  if (!text.empty()) coded += ' ';
  for (char c : text) {
    coded += c;
    // With code 5, "a\nb" becomes "error 5: a\n  b".
    if (c == '\n') coded += "  ";
  }
  return coded;
}

void PrintDriveError(const Link& link, int code, int driveId) {
  Err("%s\n", CodedErrorText(code, DriveErrorText(link, code, driveId, TextLanguage())).c_str());
}

// Result 1 gives exit 0, -1 gives exit 3, and a refusal or any other value gives exit 1.
int ResultExit(const Link& link, int result) {
  if (result == 1) return kExitOk;
  if (result == -1) {
    Err("%s\n", CrcErrorText(TextLanguage()));
    return kExitCrc;
  }
  // A refusal's report is its code's text alone: the drive answered, so there is no lost
  // exchange to detail.
  if (result == kDriveRefused) {
    // The refusal code is read from the reply status, with drive ID 0.
    PrintDriveError(link, link.ReplyStatus(), 0);
    return kExitNoReply;
  }
  // When LastError is 0, nothing is printed, but the exit is still 1.
  if (link.LastError() != 0) PrintDriveError(link, link.LastError(), link.ReplyId());
  return kExitNoReply;
}

}  // namespace velmora::cli
