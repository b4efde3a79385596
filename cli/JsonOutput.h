#pragma once

#include <nlohmann/json.hpp>

namespace velmora::cli {

// Writes `document` to stdout as one JSON document (keys in the order given, two-space
// indents, a line end after it).
// Texts from a drive or a file that are not valid UTF-8 are written with U+FFFD in their
// place rather than failing the command.
void PrintJson(const nlohmann::ordered_json& document);

}  // namespace velmora::cli
