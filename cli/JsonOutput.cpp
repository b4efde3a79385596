/*
 * Builds the whole text first, including the trailing line end, and hands it to OutText in a
 * single call.
 */
#include "cli/JsonOutput.h"

#include "cli/Output.h"

#include <cstdio>
#include <string>

namespace velmora::cli {

void PrintJson(const nlohmann::ordered_json& document) {
  const std::string text =
      document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  OutText(text);
}

}  // namespace velmora::cli
