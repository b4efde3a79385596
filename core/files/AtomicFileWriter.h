#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace velmora {

// Replaces the file at `path` with `bytes` so that it is never seen half written: the bytes go
// to a temporary file in the same folder, are flushed to disk, and only then renamed over the
// target (a symbolic link is followed to the file it names). On failure the temporary file is
// removed, an existing target is left as it was, and `error` gets the reason.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

// The same for a file written piece by piece over a long time (a recording): the pieces go to a
// temporary file beside `path`, which replaces the file at `path` only on Commit. Until then,
// and whenever a write failed, an existing file at `path` stays as it was; what is not
// committed is removed (Abandon, or the destructor). A `path` that is a pipe or a device
// (/dev/stdout) holds no file to protect and is written in place (POSIX).
class AtomicFileStream {
 public:
  AtomicFileStream();
  ~AtomicFileStream();
  AtomicFileStream(const AtomicFileStream&) = delete;
  AtomicFileStream& operator=(const AtomicFileStream&) = delete;

  // Creates the temporary file; false with `error` when it cannot be made or `path` is a
  // folder.
  bool Open(const std::string& path, std::string* error);
  bool IsOpen() const;
  // Appends `bytes`; false with `error` when they did not all reach the file.
  bool Write(std::string_view bytes, std::string* error);
  // Flushes the temporary file to disk and renames it over `path`; false with `error` (and the
  // temporary file removed) otherwise.
  bool Commit(std::string* error);
  void Abandon();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace velmora
