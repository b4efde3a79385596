#include <CLI/CLI.hpp>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "CliContext.h"
#include "drive/CommandLog.h"
#include "drive/DriveOps.h"

namespace velmora::cli {
namespace {

struct ParamArgs {
  std::string id;
  std::string number;
  std::string value;
};

std::uint8_t ParseParameterNumber(const std::string& text) {
  return static_cast<std::uint8_t>(ParseInteger(text, "parameter number", 0, 255));
}

}  // namespace

void AddParamCommands(CLI::App& app, CliContext& ctx) {
  auto* param = app.add_subcommand("param", "Read, write and store drive parameters");
  param->require_subcommand(1);

  auto getArgs = std::make_shared<ParamArgs>();
  auto* get = param->add_subcommand("get", "Print the value of parameter N");
  get->add_option("ID", getArgs->id, "Drive ID (0 to 99)")->required();
  get->add_option("N", getArgs->number, "Parameter number (0 to 255)")->required();
  get->callback([&ctx, getArgs] {
    ctx.run = [&ctx, getArgs] {
      const std::uint8_t id = ParseDriveId(getArgs->id);
      const std::uint8_t number = ParseParameterNumber(getArgs->number);
      return WithPort(ctx, [id, number] {
        std::int32_t data = 0;
        LogGetParameter(id, number);
        const int result = Darvix_GetParameter(id, number, data);
        if (result == 1) std::printf("%d\n", static_cast<int>(data));
        return ResultExit(result);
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
      const auto value = static_cast<std::int32_t>(
          ParseInteger(setArgs->value, "value", std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max()));
      return WithPort(ctx, [id, number, value] {
        LogSetParameter(id, number, value);
        return ResultExit(Darvix_SetParameter(id, number, value));
      });
    };
  });

  auto saveId = std::make_shared<std::string>();
  auto* save = param->add_subcommand("save", "Store all parameters in the drive's ROM");
  save->add_option("ID", *saveId, "Drive ID (0 to 99)")->required();
  save->callback([&ctx, saveId] {
    ctx.run = [&ctx, saveId] {
      const std::uint8_t id = ParseDriveId(*saveId);
      return WithPort(ctx, [id] {
        LogSaveAllParameters(id);
        return ResultExit(Darvix_SaveAllParameters(id));
      });
    };
  });
}

}  // namespace velmora::cli
