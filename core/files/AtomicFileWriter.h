#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Replaces the file at `path` with `bytes` so that it is never seen half written: the bytes go
// to a temporary file in the same folder, are flushed to disk, and only then renamed over the
// target (a symbolic link is followed to the file it names). On failure the temporary file is
// removed, an existing target is left as it was, and `error` gets the reason.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace velmora
