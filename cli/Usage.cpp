#include "cli/Usage.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <vector>

namespace velmora::cli {
namespace {

// Mistyped words are short; a longer one is shown cut and never measured.
constexpr std::size_t kMaxWordLength = 64;

// True when `word` names an option of `app` or of a level above it that takes a value
// ("--port PATH"), so the next word is that value, not a command.
bool TakesValue(const CLI::App& app, const std::string& word) {
  if (word.find('=') != std::string::npos) return false;
  for (const CLI::App* level = &app; level != nullptr; level = level->get_parent()) {
    const CLI::Option* option = level->get_option_no_throw(word);
    if (option != nullptr) return option->get_type_size_max() > 0 && option->get_expected_max() > 0;
  }
  return false;
}

}  // namespace

int EditDistance(const std::string& a, const std::string& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

std::string NearestName(const std::string& word, const std::vector<std::string>& names) {
  if (word.empty() || word.size() > kMaxWordLength) return "";
  const int allowed = std::max(1, static_cast<int>(word.size()) / 3);
  std::string best;
  int bestDistance = allowed + 1;
  for (const std::string& name : names) {
    const int distance = EditDistance(word, name);
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) {
         return !s->get_group().empty();
       }))
    names.push_back(sub->get_name());
  return names;
}

std::string ParseFailureText(const CLI::App& app, const std::vector<std::string>& args,
                             const CLI::Error& error) {
  const std::string hint = "velmora-cli: see velmora-cli --help\n";
  // Walk the words as the parser does to the first one that is neither an option, an option's
  // value nor a command of its level. Only a level that has commands and takes no arguments of
  // its own (the top, param, io ...) has such a word wrong for sure.
  const CLI::App* level = &app;
  std::string path = "velmora-cli";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") break;
    if (word.size() > 1 && word[0] == '-') {
      if (TakesValue(*level, word)) ++i;
      continue;
    }
    const std::vector<std::string> names = CommandNames(*level);
    if (std::find(names.begin(), names.end(), word) != names.end()) {
      level = level->get_subcommand(word);
      path += " " + word;
      continue;
    }
    if (names.empty() || !level->get_options([](const CLI::Option* o) {
                                   return o->get_positional();
                                 }).empty())
      break;
    const std::string shown = word.size() > kMaxWordLength ? word.substr(0, kMaxWordLength) + "..." : word;
    const std::string nearest = NearestName(word, names);
    if (!nearest.empty())
      return "velmora-cli: '" + shown + "' is not a command of " + path + "; did you mean '" +
             nearest + "'?\n";
    return "velmora-cli: '" + shown + "' is not a command of " + path + " (see " + path +
           " --help)\n";
  }
  return "velmora-cli: " + std::string(error.what()) + "\n" + hint;
}

}  // namespace velmora::cli
