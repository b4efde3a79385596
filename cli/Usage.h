#pragma once

// Usage errors of the argument parser in the CLI's own words: the "velmora-cli:" prefix every
// usage error carries, and the nearest command for a mistyped one.

#include <string>
#include <vector>

namespace CLI {
class App;
class Error;
}  // namespace CLI

namespace velmora::cli {

// Edit distance of two words, a swap of two neighbouring letters counting as one edit.
int EditDistance(const std::string& a, const std::string& b);

// The name of `names` nearest to `word`, or "" when none is close enough to be a typing slip
// (one edit in a short word, up to a third of the letters in a longer one).
std::string NearestName(const std::string& word, const std::vector<std::string>& names);

// The whole stderr text for a parse failure of `app` on `args` (argv without argv[0]): the
// parser's message after the prefix, or, for a word that is no command where a command is
// expected, that with the nearest command when there is a close one.
std::string ParseFailureText(const CLI::App& app, const std::vector<std::string>& args,
                             const CLI::Error& error);

// The visible subcommands of `app`, in the order they were added.
std::vector<std::string> CommandNames(const CLI::App& app);

}  // namespace velmora::cli
