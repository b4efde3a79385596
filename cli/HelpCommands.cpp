#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include "cli/Output.h"
#include "cli/TextOutput.h"
#include "cli/Usage.h"

namespace velmora::cli {
namespace {

constexpr const char* kExitCodesTopic = "exit-codes";

std::string ExitCodesText() {
  std::string text = "Exit codes of velmora-cli:\n";
  for (const ExitCodeMeaning& row : kExitCodeTable) {
    char code[16];
    std::snprintf(code, sizeof code, "%5d  ", row.code);
    text += code;
    text += row.meaning;
    text += "\n";
  }
  return text;
}

// The names of an option as the user types them: "-p", "--port".
std::vector<std::string> OptionNames(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const std::string& s : option.get_snames()) names.push_back("-" + s);
  for (const std::string& l : option.get_lnames()) names.push_back("--" + l);
  return names;
}

// What a level offers: its commands, and its options with those of the levels above it (global
// options may follow the command name).
struct Level {
  std::string path;  // "" for the top, "param get"
  std::vector<std::string> commands;
  std::vector<std::string> options;
};

void Walk(const CLI::App& app, const std::string& path, std::vector<const CLI::Option*> inherited,
          std::vector<Level>& levels, std::set<std::string>& valueOptions,
          std::map<std::string, std::string>& typeOf) {
  Level level;
  level.path = path;
  level.commands = CommandNames(app);
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional() && option->get_snames().empty() && option->get_lnames().empty())
      continue;
    inherited.push_back(option);
  }
  for (const CLI::Option* option : inherited) {
    for (const std::string& name : OptionNames(*option)) {
      // Each level has its own --help; it is offered once.
      if (std::find(level.options.begin(), level.options.end(), name) != level.options.end())
        continue;
      level.options.push_back(name);
      // Only an option that always takes a value swallows the next word.
      if (option->get_type_size_max() > 0 && option->get_expected_min() > 0) {
        valueOptions.insert(name);
        typeOf[name] = option->get_type_name();
      }
    }
  }
  levels.push_back(level);
  for (const std::string& name : level.commands)
    Walk(*app.get_subcommand(name), path.empty() ? name : path + " " + name, inherited, levels,
         valueOptions, typeOf);
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

std::string Alternatives(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : "|") + n;
  return text;
}

}  // namespace

// A bash completion script with the command tree written into it: the commands and options of
// every level, which options take a value, and what to offer for ports, rates, files and
// folders. Made by the build from the program itself, so it always matches it.
std::string BashCompletionScript(const CLI::App& app) {
  std::vector<Level> levels;
  std::set<std::string> valueOptions;
  std::map<std::string, std::string> typeOf;
  Walk(app, "", {}, levels, valueOptions, typeOf);

  std::set<std::string> portOptions, baudOptions, fileOptions, dirOptions, otherValues;
  for (const std::string& name : valueOptions) {
    const std::string& type = typeOf[name];
    if (name == "-p" || name == "--port")
      portOptions.insert(name);
    else if (name == "-b" || name == "--baud")
      baudOptions.insert(name);
    else if (type == "FILE")
      fileOptions.insert(name);
    else if (type == "DIR")
      dirOptions.insert(name);
    else
      otherValues.insert(name);
  }

  std::string s;
  s += "# bash completion for velmora-cli, made by `velmora-cli completion bash` from its own\n";
  s += "# command tree: do not edit, rebuild.\n\n";
  s += "_velmora_cli_commands() {\n  case $1 in\n";
  for (const Level& l : levels)
    if (!l.commands.empty()) s += "    \"" + l.path + "\") echo \"" + Joined(l.commands) + "\" ;;\n";
  s += "  esac\n}\n\n";
  s += "_velmora_cli_options() {\n  case $1 in\n";
  for (const Level& l : levels) s += "    \"" + l.path + "\") echo \"" + Joined(l.options) + "\" ;;\n";
  s += "  esac\n}\n\n";
  s += "_velmora_cli() {\n";
  s += "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n";
  s += "  case $prev in\n";
  if (!portOptions.empty())
    s += "    " + Alternatives(portOptions) +
         ")\n      # Serial devices, stable USB names and the network schemes.\n"
         "      COMPREPLY=($(compgen -W \"$(ls /dev/ttyUSB* /dev/ttyACM* /dev/ttyS* "
         "/dev/serial/by-id/* 2>/dev/null) tcp:// rfc2217://\" -- \"$cur\"))\n"
         "      compopt -o nospace 2>/dev/null\n      return ;;\n";
  if (!baudOptions.empty())
    s += "    " + Alternatives(baudOptions) +
         ")\n      COMPREPLY=($(compgen -W \"9600 19200 38400 57600 115200 230400 460800 "
         "921600\" -- \"$cur\"))\n      return ;;\n";
  if (!fileOptions.empty())
    s += "    " + Alternatives(fileOptions) +
         ")\n      COMPREPLY=($(compgen -f -- \"$cur\"))\n      return ;;\n";
  if (!dirOptions.empty())
    s += "    " + Alternatives(dirOptions) +
         ")\n      COMPREPLY=($(compgen -d -- \"$cur\"))\n      return ;;\n";
  if (!otherValues.empty())
    s += "    " + Alternatives(otherValues) + ")\n      COMPREPLY=()\n      return ;;\n";
  s += "  esac\n\n";
  s += "  # The command path so far: each word that is a command of the level before it.\n";
  s += "  local path=\"\" word i\n";
  s += "  for ((i = 1; i < COMP_CWORD; i++)); do\n";
  s += "    word=${COMP_WORDS[i]}\n";
  s += "    case $word in\n";
  if (!valueOptions.empty()) s += "      " + Alternatives(valueOptions) + ") ((i++)); continue ;;\n";
  s += "      -*) continue ;;\n";
  s += "    esac\n";
  s += "    if [[ \" $(_velmora_cli_commands \"$path\") \" == *\" $word \"* ]]; then\n";
  s += "      path=${path:+$path }$word\n";
  s += "    fi\n";
  s += "  done\n\n";
  s += "  if [[ $cur == -* ]]; then\n";
  s += "    COMPREPLY=($(compgen -W \"$(_velmora_cli_options \"$path\")\" -- \"$cur\"))\n";
  s += "    return\n";
  s += "  fi\n";
  s += "  local commands\n";
  s += "  commands=$(_velmora_cli_commands \"$path\")\n";
  s += "  if [[ -n $commands ]]; then\n";
  s += "    COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n";
  s += "  else\n";
  s += "    # Arguments of a command: drive IDs, files and folders.\n";
  s += "    COMPREPLY=($(compgen -f -- \"$cur\"))\n";
  s += "  fi\n";
  s += "}\n\n";
  s += "complete -F _velmora_cli velmora-cli\n";
  return s;
}

void AddHelpCommands(CLI::App& app, CliContext& ctx) {
  auto topic = std::make_shared<std::vector<std::string>>();
  auto* help = app.add_subcommand(
      "help", "Help on a command (help param get) or a topic: help exit-codes lists every exit code");
  // Every word after `help` is its topic, also a command's name ("help param get").
  help->fallthrough(false);
  help->prefix_command();
  help->callback([&app, &ctx, help, topic] {
    *topic = help->remaining();
    ctx.run = [&app, topic] {
      if (!topic->empty() && (*topic)[0] == kExitCodesTopic) {
        if (topic->size() > 1) throw UsageError("help exit-codes takes no further word");
        Out("%s", ExitCodesText().c_str());
        return kExitOk;
      }
      const CLI::App* level = &app;
      std::string path = "velmora-cli";
      for (const std::string& word : *topic) {
        const std::vector<std::string> names = CommandNames(*level);
        bool known = false;
        for (const std::string& n : names) known = known || n == word;
        if (!known) {
          const std::string nearest =
              NearestName(word, level == &app ? [&] {
                auto all = names;
                all.push_back(kExitCodesTopic);
                return all;
              }()
                                              : names);
          throw UsageError("'" + word.substr(0, 64) + "' is not a command of " + path +
                           (nearest.empty() ? std::string(" (see " + path + " --help)")
                                            : "; did you mean '" + nearest + "'?"));
        }
        level = level->get_subcommand(word);
        path += " " + word;
      }
      // The formatter itself: help() would show the command that is running, `help`.
      Out("%s", level->get_formatter()->make_help(level, path, CLI::AppFormatMode::Normal).c_str());
      return kExitOk;
    };
  });

  // Hidden: the build makes the installed completion script with it.
  auto shell = std::make_shared<std::string>();
  auto file = std::make_shared<std::string>();
  auto* completion = app.add_subcommand("completion", "Print the shell completion script");
  completion->group("");
  completion->add_option("SHELL", *shell, "bash")->required();
  completion->add_option("FILE", *file, "Write the script to FILE instead of stdout");
  completion->callback([&app, &ctx, shell, file] {
    ctx.run = [&app, shell, file] {
      if (*shell != "bash") throw UsageError("completion is made for bash only, not '" + shell->substr(0, 40) + "'");
      return WriteTextOutput(*file, BashCompletionScript(app),
                             [](const std::string& p) { return p; });
    };
  });
}

}  // namespace velmora::cli
