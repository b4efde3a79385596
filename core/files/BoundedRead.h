#pragma once

#include <cstddef>
#include <string>

namespace velmora {

enum class BoundedReadStatus { Ok, TooLarge, CannotOpen };

// Reads a regular file of at most `maxBytes` into `text`. A FIFO or device name is refused
// without blocking; a larger file gives TooLarge (and `text` holds only its first part).
// `error` gets the reason when the file cannot be opened or read.
BoundedReadStatus ReadFileBounded(const std::string& path, std::size_t maxBytes,
                                  std::string& text, std::string* error);

}  // namespace velmora
