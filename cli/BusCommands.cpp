/*
 * Registers the "ports", "scan" and "info" subcommands. Each callback only stores a closure in
 * ctx.run, so the work happens when that closure is called after parsing. Scan runs a BusScan on
 * each port through WithPorts and prints tab-separated drive lines or one JSON document, then maps
 * the outcome to an exit code. Info sends one slave-info request and prints the same line or JSON
 * object that a scan gives for that drive. Ports lists the machine's serial ports with what the
 * system reports for each.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "cli/Buses.h"
#include "cli/CliContext.h"
#include "cli/JsonOutput.h"
#include "cli/StepRunner.h"
#include "core/drive/BusScan.h"
#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/link/DriveError.h"
#include "core/platform/SerialPortList.h"

namespace velmora::cli {
namespace {

// "ID<TAB>TYPE<TAB>VERSION<TAB>MOTOR", the line of the driver list.
void PrintDriveLine(int id, const DriveRecord& record) {
  // Type 1 prints the fixed label and any other type prints its number, so type 7 gives "7".
  const std::string type =
      record.driveType == 1 ? kDriveTypeLabel : std::to_string(record.driveType);
  // For example, ID 3 with versions 2, 1 and 0 prints "3<TAB>label<TAB>Ver2.1.0<TAB>motor name".
  Out("%d\t%s\tVer%d.%d.%d\t%s\n", id, type.c_str(), record.mainVer, record.subVer1,
              record.subVer2, MotorName(record.motor));
}

// Every outcome other than Found and NoDrive, Failed included, reports "failed".
const char* OutcomeName(BusScan::Outcome outcome) {
  switch (outcome) {
    case BusScan::Outcome::Found:
      return "found";
    case BusScan::Outcome::NoDrive:
      return "no-drive";
    default:
      return "failed";
  }
}

// Holds the same fields as PrintDriveLine, with firmware joined as "main.sub1.sub2". Type and
// motor are given both as numbers and as names.
nlohmann::ordered_json DriveJson(int id, const DriveRecord& record) {
  const std::string firmware = std::to_string(record.mainVer) + "." +
                               std::to_string(record.subVer1) + "." +
                               std::to_string(record.subVer2);
  return {{"id", id},
          {"type", record.driveType},
          {"typeName", record.driveType == 1 ? kDriveTypeLabel : std::to_string(record.driveType)},
          {"firmware", firmware},
          {"motor", record.motor},
          {"motorName", MotorName(record.motor)}};
}

// The drives are listed only when the scan found some, as in the text output.
void PrintScanJson(const BusScan& scan) {
  nlohmann::ordered_json drives = nlohmann::ordered_json::array();
  if (scan.GetOutcome() == BusScan::Outcome::Found) {
    const DriveRecordTable& table = scan.Table();
    // Starts at ID 1 and skips every record whose type is 0, which marks an ID with no drive.
    for (int id = 1; id < kDriveCount; ++id)
      if (table[id].driveType != 0) drives.push_back(DriveJson(id, table[id]));
  }
  PrintJson({{"drives", std::move(drives)},
             {"outcome", OutcomeName(scan.GetOutcome())},
             {"message", scan.Message()}});
}

// In both modes the scan's summary goes to stderr after the listing.
int RunScan(Link& link, bool json) {
  DriveRecordTable table{};
  BusScan scan(link, table);
  RunToEnd(scan, "scan");
  if (json) {
    PrintScanJson(scan);
  } else if (scan.GetOutcome() == BusScan::Outcome::Found) {
    for (int id = 1; id < kDriveCount; ++id) {
      if (table[id].driveType != 0) PrintDriveLine(id, table[id]);
    }
    // Flushed before the summary goes to stderr, so that on a shared terminal the list comes
    // first.
    OutFlush();
  }
  Err("%s\n", MachineText(scan).c_str());
  switch (scan.GetOutcome()) {
    case BusScan::Outcome::Found:
      return kExitOk;
    case BusScan::Outcome::Failed:
      // A Failed scan whose last result was -1 exits with kExitCrc. Any other failure, and
      // NoDrive, exits as no reply.
      return scan.LastResult() == -1 ? kExitCrc : kExitNoReply;
    default:
      return kExitNoReply;
  }
}

// One port a line: the path, then what the system tells of it (USB IDs, strings, stable name).
int PrintPorts(bool json) {
  const std::vector<SerialPortInfo> ports = ListSerialPortDetails();
  if (json) {
    // Empty strings become JSON null, so an unknown field reads null rather than "".
    auto field = [](const std::string& value) {
      return value.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(value);
    };
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SerialPortInfo& port : ports) {
      list.push_back({{"path", port.path},
                      {"vendorId", field(port.vendorId)},
                      {"productId", field(port.productId)},
                      {"manufacturer", field(port.manufacturer)},
                      {"product", field(port.product)},
                      {"serialNumber", field(port.serialNumber)},
                      {"stableName", field(port.stableName)},
                      {"friendlyName", field(port.friendlyName)},
                      {"description", field(DescribePort(port))}});
    }
    PrintJson({{"ports", list}});
    return kExitOk;
  }
  std::string text;
  for (const SerialPortInfo& port : ports) {
    const std::string description = DescribePort(port);
    // The description follows after two spaces only when it is not empty, so a port with no
    // description prints just its path.
    text += port.path + (description.empty() ? "" : "  " + description) + "\n";
  }
  // The whole list is written at once, and a failed write gives the output-failure exit.
  return WriteOut(text) ? kExitOk : OutputFailedExit();
}

}  // namespace

void AddBusCommands(CLI::App& app, CliContext& ctx) {
  // The flag lives in a shared_ptr held by the callback, so the bool CLI11 writes during parsing
  // outlives this function.
  auto portsJson = std::make_shared<bool>(false);
  auto* ports = app.add_subcommand(
      "ports", "List the serial ports of this machine, with what the system tells of each");
  ports->add_flag("--json", *portsJson,
                  "Print one JSON document: ports (path, vendorId, productId, manufacturer, "
                  "product, serialNumber, stableName, friendlyName, description; null when unknown)");
  ports->callback([&ctx, portsJson] {
    // The flag's value is copied when the callback fires, after parsing, and the stored closure
    // runs later.
    ctx.run = [json = *portsJson] { return PrintPorts(json); };
  });

  auto scanJson = std::make_shared<bool>(false);
  auto* scan = app.add_subcommand("scan", "Scan drive IDs 1 to 99 and list the drives found");
  scan->add_flag("--json", *scanJson,
                 "Print one JSON document: drives (id, type, typeName, firmware, motor, "
                 "motorName), outcome and message");
  scan->callback([&ctx, scanJson] {
    ctx.run = [&ctx, json = *scanJson] {
      // The port name that WithPorts passes to the job is not used here.
      return WithPorts(ctx, json,
                       [json](Link& link, const std::string&) { return RunScan(link, json); });
    };
  });

  auto idText = std::make_shared<std::string>();
  auto infoJson = std::make_shared<bool>(false);
  auto* info = app.add_subcommand("info", "Type, firmware version and motor of one drive");
  info->add_option("ID", *idText, "Drive ID (0 to 99)")->required();
  info->add_flag("--json", *infoJson,
                 "Print one JSON document: id, type, typeName, firmware, motor, motorName (as "
                 "one drive of scan --json)");
  info->callback([&ctx, idText, infoJson] {
    ctx.run = [&ctx, idText, json = *infoJson] {
      const std::uint8_t id = ParseDriveId(*idText);
      return WithPort(ctx, [id, json](Link& link) {
        LogGetSlaveInfo(link, id);
        const auto reply = Darvix_GetSlaveInfo(link, id);
        const int result = reply.result;
        // The reply is copied into a DriveRecord so that it prints exactly as one entry of a scan.
        DriveRecord record;
        record.driveType = reply.value.drvInfo;
        record.mainVer = reply.value.mainVer;
        record.subVer1 = reply.value.subVer1;
        record.subVer2 = reply.value.subVer2;
        record.motor = reply.value.motor;
        // The link device answers for every ID; type 0 means no drive is there.
        if (result == 1 && record.driveType == 0) {
          // Reports coded error 162 in the chosen text language and exits as no reply, even though
          // the exchange itself succeeded.
          Err("%s\n", CodedErrorText(162, DriveErrorMessage(162, TextLanguage())).c_str());
          return kExitNoReply;
        }
        if (result == 1 && json) PrintJson(DriveJson(id, record));
        else if (result == 1) PrintDriveLine(id, record);
        // This maps the result to the exit code, both after printing on success and on any
        // failure.
        return ResultExit(link, result);
      });
    };
  });
}

}  // namespace velmora::cli
