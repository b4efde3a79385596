#pragma once

#include <string>

namespace velmora::cli {

// The one way a command hands out a file's text: to stdout when `chosen` is empty, else to the
// file pathFor(chosen) (the format's extension rule) through the atomic writer, printing the
// path written. A file or an output that cannot be written gives its text on stderr and
// kExitFileWrite; kExitOk otherwise.
int WriteTextOutput(const std::string& chosen, const std::string& text,
                    std::string (*pathFor)(const std::string&));

}  // namespace velmora::cli
