/*
 * Registers the "param" subcommands get, set, save, dump and load, and "motor dump", on a CLI11
 * app. Each subcommand's options land in storage held by a shared_ptr; its callback only stores a
 * closure in ctx.run, so IDs and values are parsed and checked when ctx.run is called, and drive
 * traffic happens inside WithPort on a Link. Limits are checked before any port is opened, except
 * for speed rows 1 and 6, which are checked only after the drive's parameter 0 has been read. The
 * exit code comes from ResultExit, StepFailureExit, kExitOk or kExitUsage, or from a thrown
 * UsageError.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "cli/Output.h"
#include "cli/CliContext.h"
#include "cli/JsonOutput.h"
#include "cli/StepRunner.h"
#include "cli/TextOutput.h"
#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/params/DriveSettings.h"
#include "core/params/MotorParamSweep.h"
#include "core/params/ParamReadSweep.h"
#include "core/params/ParamWriteSweep.h"
#include "core/params/ParameterFile.h"

namespace velmora::cli {
namespace {

// Raw argument text. It is parsed only inside the run closure, so a bad ID or number surfaces as a
// UsageError at run time and not during CLI11 parsing.
struct ParamArgs {
  std::string id;
  std::string number;
  std::string value;
  bool json = false;
};

// The name a parameter number goes by: the parameter file's for 0 ... 31, the motor table's for
// 100 ... 230; null for the others.
nlohmann::ordered_json ParameterJsonName(int number) {
  if (number >= 0 && number < kParameterCount) return ParameterNames[number];
  // A number between the two ranges gives a row that is negative or past the defined rows, so it
  // falls through to null.
  const int row = number - kMotorParameterBase;
  if (row >= 0 && row < kMotorParameterDefined) return MotorParameterDefs[row].name;
  return nullptr;
}

std::uint8_t ParseParameterNumber(const std::string& text) {
  // ParseInteger keeps the value within 0 to 255, so the cast to uint8_t never truncates.
  return static_cast<std::uint8_t>(ParseInteger(text, "parameter number", 0, 255));
}

// Reads all 32 parameters of `id` into `settings`. Exit code (0 when all were read).
int RunReadSweep(Link& link, std::uint8_t id, DriveSettingsRecord& settings) {
  ParamReadSweep sweep(link, id, settings);
  RunToEnd(sweep, "param read");
  // A read result of 1 means success, as with reply.result elsewhere in this file.
  if (sweep.readResult() == 1) return kExitOk;
  return StepFailureExit(sweep);
}

// Refuses a value outside the parameter's limits (exit 2 through UsageError).
void CheckParameterRange(std::uint8_t number, std::int32_t value, std::int32_t lower,
                         std::int32_t upper, const char* name) {
  if (value >= lower && value <= upper) return;
  throw UsageError("value " + std::to_string(value) + " is outside the limits of parameter " +
                   std::to_string(number) + " (" + name + "): " + std::to_string(lower) +
                   " to " + std::to_string(upper));
}

// Finds the table through ParameterSlotFor. A logic-flag slot gives the name of its group rather
// than of the single flag, and a place that matches no case gives an empty name.
const char* ParameterDisplayName(int number) {
  const ParameterSlot slot = ParameterSlotFor(number);
  switch (slot.place) {
    case ParameterPlace::Group1: return Group1Defs[slot.index].name;
    case ParameterPlace::Group2: return Group2Defs[slot.index].name;
    case ParameterPlace::Logic: return LogicFlags[slot.index].group;
  }
  return "";
}

struct DumpArgs {
  std::string id;
  std::string file;
  bool json = false;
};

struct LoadArgs {
  std::string id;
  std::string file;
  bool save = false;
};

}  // namespace

void AddParamCommands(CLI::App& app, CliContext& ctx) {
  auto* param = app.add_subcommand("param", "Read, write and store drive parameters");
  // Exactly one of get, set, save, dump or load must follow "param".
  param->require_subcommand(1);

  // The shared_ptr keeps the option storage alive after AddParamCommands returns, since CLI11
  // writes into it and the closures read it later.
  auto getArgs = std::make_shared<ParamArgs>();
  auto* get = param->add_subcommand("get", "Print the value of parameter N");
  get->add_option("ID", getArgs->id, "Drive ID (0 to 99)")->required();
  get->add_option("N", getArgs->number, "Parameter number (0 to 255)")->required();
  get->add_flag("--json", getArgs->json,
                "Print one JSON document: id, number, name (null when the number has none), value");
  // Runs when CLI11 parses this subcommand and only defers the work into ctx.run; ctx is captured
  // by reference, so it must outlive the run.
  get->callback([&ctx, getArgs] {
    ctx.run = [&ctx, getArgs] {
      const std::uint8_t id = ParseDriveId(getArgs->id);
      const std::uint8_t number = ParseParameterNumber(getArgs->number);
      return WithPort(ctx, [id, number, json = getArgs->json](Link& link) {
        LogGetParameter(link, id, number);
        const auto reply = Darvix_GetParameter(link, id, number);
        // Nothing is printed on a failed reply; ResultExit turns reply.result into the exit code
        // either way.
        if (reply.result == 1 && json)
          PrintJson({{"id", id},
                     {"number", number},
                     {"name", ParameterJsonName(number)},
                     {"value", reply.value}});
        else if (reply.result == 1)
          Out("%d\n", static_cast<int>(reply.value));
        return ResultExit(link, reply.result);
      });
    };
  });

  auto setArgs = std::make_shared<ParamArgs>();
  auto* set = param->add_subcommand("set", "Write VALUE into parameter N (drive memory only)");
  set->add_option("ID", setArgs->id, "Drive ID (0 to 99)")->required();
  set->add_option("N", setArgs->number, "Parameter number (0 to 255)")->required();
  set->add_option("VALUE", setArgs->value, "Signed 32-bit value")->required();
  set->callback([&ctx, setArgs] {
    ctx.run = [&ctx, setArgs] {
      const std::uint8_t id = ParseDriveId(setArgs->id);
      const std::uint8_t number = ParseParameterNumber(setArgs->number);
      // The bounds are the int32 limits, so the cast is exact; for example "2147483648" is refused
      // by ParseInteger.
      const auto value = static_cast<std::int32_t>(
          ParseInteger(setArgs->value, "value", std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max()));
      // Rows 1 and 6 get their limits from the drive's resolution, which is known only once the
      // port is open.
      const bool speedRow = number == 1 || number == 6;
      std::int32_t lower = 0;
      std::int32_t upper = 0;
      // Other file parameters are checked against the default resolution's limits. A number from
      // kParameterCount up to just below kMotorParameterBase matches neither branch and is sent
      // without a limit check here.
      if (number < kParameterCount && !speedRow) {
        // Only the speed rows depend on the drive's resolution, asked for below.
        ParameterLimitsForResolution(number, kDefaultResolutionIndex, lower, upper);
        CheckParameterRange(number, value, lower, upper, ParameterDisplayName(number));
      } else if (number >= kMotorParameterBase) {
        // Rows past the defined ones carry no limits (0~0), so naming them would say nothing.
        const int row = number - kMotorParameterBase;
        if (row >= kMotorParameterDefined) {
          // Thrown before any port is opened. The message names the last defined number through
          // MotorParameterNumber(kMotorParameterDefined - 1).
          throw UsageError("parameter " + std::to_string(number) +
                           " is not in the motor parameter table: motor parameters are " +
                           std::to_string(kMotorParameterBase) + " to " +
                           std::to_string(MotorParameterNumber(kMotorParameterDefined - 1)));
        }
        const MotorParameterDef& def = MotorParameterDefs[row];
        CheckParameterRange(number, value, def.lower, def.upper, def.name);
      }
      return WithPort(ctx, [id, number, value, speedRow](Link& link) {
        if (speedRow) {
          // The limit is 50 x the drive's pulses per revolution: ask the drive for parameter 0.
          LogGetParameter(link, id, 0);
          const auto reply = Darvix_GetParameter(link, id, 0);
          // If reading parameter 0 fails, nothing is written and that read's result becomes the
          // exit code.
          if (reply.result != 1) return ResultExit(link, reply.result);
          // Parameter 0's value is used as the resolution index for ParameterLimitsForResolution.
          const std::int32_t index = reply.value;
          std::int32_t lower = 0;
          std::int32_t upper = 0;
          ParameterLimitsForResolution(number, index, lower, upper);
          // A value outside the resolution's limits throws here, after the read but before
          // LogSetParameter, so nothing is written to the drive.
          CheckParameterRange(number, value, lower, upper, ParameterDisplayName(number));
        }
        LogSetParameter(link, id, number, value);
        // The set is logged before it is sent, as get does, so the log shows the request even when
        // the reply fails.
        return ResultExit(link, Darvix_SetParameter(link, id, number, value));
      });
    };
  });

  // save needs only the drive ID, so a shared string is its whole option storage.
  auto saveId = std::make_shared<std::string>();
  auto* save = param->add_subcommand("save", "Store all parameters in the drive's ROM");
  save->add_option("ID", *saveId, "Drive ID (0 to 99)")->required();
  save->callback([&ctx, saveId] {
    ctx.run = [&ctx, saveId] {
      const std::uint8_t id = ParseDriveId(*saveId);
      return WithPort(ctx, [id](Link& link) {
        LogSaveAllParameters(link, id);
        return ResultExit(link, Darvix_SaveAllParameters(link, id));
      });
    };
  });

  auto dumpArgs = std::make_shared<DumpArgs>();
  auto* dump = param->add_subcommand(
      "dump", "Read all 32 parameters and write them as a parameter file (stdout without FILE)");
  dump->add_option("ID", dumpArgs->id, "Drive ID (0 to 99)")->required();
  dump->add_option("FILE", dumpArgs->file, "Parameter file (.cpd is appended when missing)");
  dump->add_flag("--json", dumpArgs->json,
                 "Print one JSON document instead of the file: id, parameters (number, name, value)");
  dump->callback([&ctx, dumpArgs] {
    ctx.run = [&ctx, dumpArgs] {
      const std::uint8_t id = ParseDriveId(dumpArgs->id);
      // Refused before the port is opened, because --json output always goes to stdout.
      if (dumpArgs->json && !dumpArgs->file.empty())
        throw UsageError("param dump --json prints on stdout and takes no FILE");
      // dumpArgs is captured as the shared_ptr, so the port work reads the same json flag and file
      // name that CLI11 filled in.
      return WithPort(ctx, [id, dumpArgs](Link& link) {
        DriveSettingsRecord settings;
        const int read = RunReadSweep(link, id, settings);
        // A failed sweep passes its exit code on; nothing is printed or written.
        if (read != kExitOk) return read;
        // Reads parameter n from the record that the sweep filled in. The JSON list and
        // FormatParameterFile both use it, so they show the same values.
        const auto values = [&settings](int n) { return ReadParameterValue(settings, n); };
        if (dumpArgs->json) {
          nlohmann::ordered_json list = nlohmann::ordered_json::array();
          for (int n = 0; n < kParameterCount; ++n)
            list.push_back({{"number", n}, {"name", ParameterNames[n]}, {"value", values(n)}});
          PrintJson({{"id", id}, {"parameters", std::move(list)}});
          return kExitOk;
        }
        // The help text says an empty FILE means stdout and that .cpd is appended when missing;
        // both are handled by WriteTextOutput and ParameterFilePath.
        return WriteTextOutput(dumpArgs->file, FormatParameterFile(values), ParameterFilePath);
      });
    };
  });

  auto loadArgs = std::make_shared<LoadArgs>();
  auto* load = param->add_subcommand(
      "load", "Write the values of a parameter file to the drive (into its ROM with --save)");
  load->add_option("ID", loadArgs->id, "Drive ID (0 to 99)")->required();
  load->add_option("FILE", loadArgs->file, "Parameter file")->required();
  load->add_flag("--save", loadArgs->save, "Store the parameters in the drive's ROM afterwards");
  load->callback([&ctx, loadArgs] {
    ctx.run = [&ctx, loadArgs] {
      const std::uint8_t id = ParseDriveId(loadArgs->id);
      // The whole file is checked before anything is sent.
      const ParameterFileReadResult file = ReadParameterFile(loadArgs->file, TextLanguage());
      if (file.status != ParameterFileStatus::Ok) {
        Err("%s\n", file.message.c_str());
        // A file that does not read as Ok stops the run with its message on Err and kExitUsage,
        // before any port is opened.
        return kExitUsage;
      }
      // Values are judged as the file writes them: storing first would turn 99 for parameter 0
      // into 11 and a logic flag of 257 into 1, and send those.
      if (const auto fault = FirstValueOutsideLimits(file.data)) {
        // Reports the first value outside its limits through UsageError, before the values are
        // converted into settings.
        CheckParameterRange(static_cast<std::uint8_t>(fault->number), fault->value, fault->lower,
                            fault->upper, ParameterDisplayName(fault->number));
      }
      DriveSettingsRecord settings;
      // Each value the file gives is converted into the record with StoreParameterValue before the
      // port is opened.
      ApplyParameterFile(
          file.data, [&settings](int n, std::int32_t v) { StoreParameterValue(settings, n, v); });
      // file and settings are captured by reference, so this lambda must run before the enclosing
      // closure returns.
      return WithPort(ctx, [id, &file, &settings, loadArgs](Link& link) {
        // Only the parameters the file gives are sent; the drive keeps the others.
        ParamWriteSweep::Options options;
        options.saveToRom = loadArgs->save;
        // The first failed write ends the sweep, so later parameters are not sent.
        options.stopOnFailure = true;
        // Limits the sweep to the number of parameters the file holds.
        options.count = file.data.count;
        ParamWriteSweep sweep(link, id, options, settings);
        RunToEnd(sweep, "param write");
        if (!sweep.AllSucceeded()) return StepFailureExit(sweep);
        return kExitOk;
      });
    };
  });

  // "motor" is a top-level command beside "param", not a subcommand of it.
  auto* motor = app.add_subcommand("motor", "Motor parameters");
  motor->require_subcommand(1);
  auto motorId = std::make_shared<std::string>();
  auto motorJson = std::make_shared<bool>(false);
  auto* motorDump = motor->add_subcommand(
      "dump", "Read motor parameters 100 ... 230 and print index, name and value");
  motorDump->add_option("ID", *motorId, "Drive ID (0 to 99)")->required();
  motorDump->add_flag("--json", *motorJson,
                      "Print one JSON document: id, parameters (index, number, name, value)");
  motorDump->callback([&ctx, motorId, motorJson] {
    // The json flag is copied when the callback runs, after parsing; the ID string is read only
    // when the closure runs.
    ctx.run = [&ctx, motorId, json = *motorJson] {
      const std::uint8_t id = ParseDriveId(*motorId);
      return WithPort(ctx, [id, json](Link& link) {
        // Value-initialized, so every row starts at zero before the sweep fills it in.
        MotorValueRow values{};
        MotorKnownRow known{};
        MotorParamSweep sweep(link, id, MotorParamSweep::Mode::Read, values, known);
        RunToEnd(sweep, "motor read");
        // A result of 1 is success; on any other result nothing is printed.
        if (sweep.result() != 1) return StepFailureExit(sweep);
        if (json) {
          nlohmann::ordered_json list = nlohmann::ordered_json::array();
          // Row i corresponds to parameter MotorParameterNumber(i); each entry shows both the row
          // index and that number.
          for (int i = 0; i < MotorParamSweep::kRows; ++i)
            list.push_back({{"index", i},
                            {"number", MotorParameterNumber(i)},
                            {"name", MotorParameterDefs[i].name},
                            {"value", values[i]}});
          PrintJson({{"id", id}, {"parameters", std::move(list)}});
          return kExitOk;
        }
        for (int i = 0; i < MotorParamSweep::kRows; ++i) {
          // The index is right-aligned in 3 columns and the name left-aligned in 16, so the values
          // line up.
          Out("%3d %-16s %d\n", i, MotorParameterDefs[i].name, values[i]);
        }
        return kExitOk;
      });
    };
  });
}

}  // namespace velmora::cli
