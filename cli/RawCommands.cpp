/*
 * Registers the raw and crc subcommands. Each callback only stores a closure in ctx.run, so no
 * argument is converted and no port is opened while parsing. The argument texts live in shared
 * structs that both the option bindings and the closures keep alive. raw checks the frame size,
 * runs one transaction through WithPort and prints the reply. crc needs no port.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "cli/CliContext.h"
#include "core/link/Crc16.h"
#include "core/link/FrameCodec.h"
#include "core/link/Link.h"

namespace velmora::cli {
namespace {

// Holds every option as text; conversion and range checks happen only when ctx.run is called.
struct RawArgs {
  std::string id;
  std::string command;
  std::vector<std::string> bytes;
  std::string wait;       // seconds
  std::string waitTicks;  // the link's 2 ms wait units
};

// The link counts its waits in units of 2 ms; a request may wait up to 12 s.
constexpr int kWaitUnitMs = 2;
constexpr int kMaxWaitUnits = 6000;
constexpr int kDefaultWaitUnits = 500;

// Converts each word with ParseHexByte, in order; an empty list gives an empty payload.
std::vector<std::uint8_t> ParseBytes(const std::vector<std::string>& texts) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(texts.size());
  for (const std::string& text : texts) bytes.push_back(ParseHexByte(text, "byte"));
  return bytes;
}

}  // namespace

void AddRawCommands(CLI::App& app, CliContext& ctx) {
  // Shared so the option bindings and the closure run later point at the same strings after this
  // function returns.
  auto rawArgs = std::make_shared<RawArgs>();
  auto* raw = app.add_subcommand(
      "raw", "Send one request (hexadecimal command and payload bytes) and print the reply payload");
  raw->add_option("ID", rawArgs->id, "Drive ID (0 to 99; 0 is the link device)")->required();
  raw->add_option("CMD", rawArgs->command, "Command code, hexadecimal 00 to ff")->required();
  raw->add_option("BYTE", rawArgs->bytes, "Payload bytes, hexadecimal 00 to ff");
  auto* waitOpt =
      raw->add_option("--wait", rawArgs->wait,
                      "Seconds before the request counts as unanswered (0.002 to 12, at most "
                      "three decimals; default 1)")
          ->type_name("SECONDS");
  auto* ticksOpt = raw->add_option("--wait-ticks", rawArgs->waitTicks,
                  "The same wait in the link's units of 2 ms (1 to 6000), as --wait took them "
                  "before it meant seconds")
      ->type_name("N")
      ->excludes(waitOpt);
  raw->callback([&ctx, rawArgs, waitOpt, ticksOpt] {
    // Whether --wait or --wait-ticks was given is read when the callback fires, after parsing, and
    // is captured by value.
    ctx.run = [&ctx, rawArgs, seconds = waitOpt->count() > 0, ticks = ticksOpt->count() > 0] {
      const std::uint8_t id = ParseDriveId(rawArgs->id);
      const std::uint8_t command = ParseHexByte(rawArgs->command, "command");
      const std::vector<std::uint8_t> payload = ParseBytes(rawArgs->bytes);
      int waitUnits = kDefaultWaitUnits;
      if (seconds) {
        // The upper bound works out to 6000 * 2 / 1000 = 12 seconds.
        const auto ms = ParseSeconds(rawArgs->wait, "wait", kMaxWaitUnits * kWaitUnitMs / 1000);
        // Rounds up to whole 2 ms units, so a wait is never shortened: 3 ms gives (3 + 1) / 2 = 2
        // units, and 4 ms also gives 2.
        waitUnits = static_cast<int>((ms.count() + kWaitUnitMs - 1) / kWaitUnitMs);
      } else if (ticks) {
        waitUnits = static_cast<int>(ParseInteger(rawArgs->waitTicks, "wait ticks", 1, kMaxWaitUnits));
      }
      // A frame that would not fit is never written; say so instead of timing out.
      std::uint8_t frame[kFrameBufferSize];
      // This is checked before the port opens. The size test also keeps the copy into the fixed
      // request buffer below within its bounds.
      if (payload.size() >= kRequestBufferSize ||
          EncodeFrame(frame, payload.size(), payload.data(), id, command) == 0)
        throw UsageError("the payload of " + std::to_string(payload.size()) +
                         " bytes does not fit in one frame");
      return WithPort(ctx, [&](Link& link) {
        std::uint8_t request[kRequestBufferSize] = {};
        std::copy(payload.begin(), payload.end(), request);
        const Reply reply = link.Transact(id, command, request, payload.size(), waitUnits, true);
        const int result = reply.result;
        // Only result 1 prints anything; every result, including 1, goes to ResultExit for the
        // exit code.
        if (result == 1) {
          const std::size_t length = reply.length;
          std::string line;
          char hex[4];
          // Prints reply bytes 1 to length - 1 as lowercase hex separated by single spaces. Byte 0
          // is not printed, and a length of 0 or 1 prints an empty line.
          for (std::size_t k = 1; k < length; ++k) {
            std::snprintf(hex, sizeof hex, k == 1 ? "%02x" : " %02x", reply.payload[k]);
            line += hex;
          }
          Out("%s\n", line.c_str());
        }
        return ResultExit(link, result);
      });
    };
  });

  auto crcBytes = std::make_shared<std::vector<std::string>>();
  auto* crc = app.add_subcommand("crc", "CRC-16 of the bytes (hexadecimal), low byte first");
  crc->add_option("BYTE", *crcBytes, "Bytes, hexadecimal 00 to ff");
  crc->callback([&ctx, crcBytes] {
    ctx.run = [crcBytes] {
      const std::vector<std::uint8_t> bytes = ParseBytes(*crcBytes);
      const std::uint16_t value = Crc16(bytes.size(), bytes.data());
      // Low byte first: a CRC of 0x1234 prints as "34 12".
      Out("%02x %02x\n", value & 0xFFu, value >> 8);
      return kExitOk;
    };
  });
}

}  // namespace velmora::cli
