/*
 * Writes files on POSIX so that an existing file is replaced only by a complete copy.
 * WriteFileAtomically does it in one call: it resolves a symbolic link to the file it names, takes
 * permissions from that file or from the umask, writes a mkstemp file beside it, then sets the
 * mode, flushes, closes, renames and flushes the folder. AtomicFileStream splits the same steps
 * across calls: Open resolves the target and creates the temporary file, Write appends, and Commit
 * finishes. Abandon, which Open and the destructor call first, closes and unlinks whatever was not
 * committed.
 */
#include "core/files/AtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmora {

namespace {

// Joins the step and the C library's message for err, giving "cannot write: " followed by that
// message, for example.
std::string Reason(const char* step, int err) {
  return std::string(step) + ": " + std::strerror(err);
}

// Returns false so that callers can write `return Fail(...)`; a null `error` only drops the
// reason.
bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// The process's file-creation mask, read without changing it (umask() would, for a moment,
// for every thread).
mode_t CurrentUmask() {
  // Reads the octal "Umask:" line; when the file or the line is missing, 022 is used. With "Umask:
  // 0027", new files get 0666 & ~027 = 0640.
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned mask = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        std::fclose(status);
        return static_cast<mode_t>(mask & 0777);
      }
    }
    std::fclose(status);
  }
  return 022;
}

// "dir/a.bin" gives "dir", "/a.bin" gives "/", and a bare "a.bin" gives ".", so the folder can
// still be opened for fsync.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  if (path.empty()) return Fail(error, "empty file name");

  std::string target = path;
  struct stat info {};
  // A new file gets the mode an ordinary open with 0666 would give it; an existing regular file
  // overrides this below.
  mode_t mode = 0666 & ~CurrentUmask();
  // lstat sees the link itself. When realpath fails, as for a link to nothing, target stays the
  // link's path, and the rename replaces the link.
  if (lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) {
      char resolved[PATH_MAX];
      if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
    }
    if (stat(target.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) return Fail(error, Reason("cannot replace", EISDIR));
      if (!S_ISREG(info.st_mode)) return Fail(error, "not a regular file");
      // 07777 also carries the setuid, setgid and sticky bits over to the replacement.
      mode = info.st_mode & 07777;  // keep the permissions of the file being replaced
    }
  }

  // The temporary file goes in the target's folder so that the rename stays within one file
  // system; mkstemp replaces the six X's and creates the file exclusively.
  std::string pattern = target + ".tmpXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return Fail(error, Reason("cannot create", errno));
  const std::string temp(name.data());

  // Every failure after the temporary file exists goes through here, so that no partial temporary
  // file is left behind.
  auto abandon = [&](const std::string& reason) {
    ::close(fd);
    ::unlink(temp.c_str());
    return Fail(error, reason);
  };

  std::size_t done = 0;
  // write may take fewer bytes than asked, and EINTR is retried. Empty `bytes` skip the loop and
  // replace the target with an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(Reason("cannot write", errno));
    }
    done += static_cast<std::size_t>(n);
  }
  // The mode is set only now because mkstemp created the file with owner-only permissions; fsync
  // comes before the rename so the new name never points at unflushed data.
  if (::fchmod(fd, mode) != 0) return abandon(Reason("cannot set permissions", errno));
  if (::fsync(fd) != 0) return abandon(Reason("cannot flush", errno));
  // abandon is not used after a failed close because it would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return Fail(error, Reason("cannot close", err));
  }
  // rename swaps the name in one step; when it fails, the target keeps its old contents.
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return Fail(error, Reason("cannot replace", err));
  }
  // Make the rename itself durable; a failure here no longer endangers either version.
  const int dirFd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

// fd is -1 when nothing is open, temp is empty when there is no file to remove, and direct means
// Commit only closes.
struct AtomicFileStream::Impl {
  int fd = -1;
  std::string temp;
  std::string target;
  mode_t mode = 0;
  bool direct = false;  // a device or a pipe, written in place
};

AtomicFileStream::AtomicFileStream() : m_impl(std::make_unique<Impl>()) {}

// A stream destroyed without Commit removes its temporary file, and the target stays as it was.
AtomicFileStream::~AtomicFileStream() { Abandon(); }

bool AtomicFileStream::IsOpen() const { return m_impl->fd >= 0; }

bool AtomicFileStream::Open(const std::string& path, std::string* error) {
  // Reopening drops any earlier uncommitted temporary file before the new one is made.
  Abandon();
  if (path.empty()) return Fail(error, "empty file name");
  Impl& d = *m_impl;
  d.target = path;
  d.mode = 0666 & ~CurrentUmask();
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) {
      char resolved[PATH_MAX];
      if (realpath(path.c_str(), resolved) != nullptr) d.target = resolved;
    }
    if (stat(d.target.c_str(), &info) == 0) {
      // Open's messages start with the path, unlike those of Write and Commit.
      if (S_ISDIR(info.st_mode)) return Fail(error, path + ": " + Reason("cannot replace", EISDIR));
      if (!S_ISREG(info.st_mode)) {
        // A pipe or a device (/dev/stdout) holds no file to protect: written in place.
        d.fd = ::open(d.target.c_str(), O_WRONLY | O_CLOEXEC);
        if (d.fd < 0) return Fail(error, path + ": " + Reason("cannot open", errno));
        d.direct = true;
        return true;
      }
      // The same permission rule as WriteFileAtomically: the replaced file's bits win over the
      // umask.
      d.mode = info.st_mode & 07777;
    }
  }
  d.direct = false;
  std::string pattern = d.target + ".tmpXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  d.fd = mkstemp(name.data());
  if (d.fd < 0) return Fail(error, path + ": " + Reason("cannot create", errno));
  // temp is set only after mkstemp succeeded, so Abandon unlinks only a file this stream made.
  d.temp = name.data();
  return true;
}

// A failed write leaves the stream open and the bytes already written in the file; the caller
// chooses to Abandon.
bool AtomicFileStream::Write(std::string_view bytes, std::string* error) {
  Impl& d = *m_impl;
  if (d.fd < 0) return Fail(error, "not open");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(d.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(error, Reason("cannot write", errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFileStream::Commit(std::string* error) {
  Impl& d = *m_impl;
  if (d.fd < 0) return Fail(error, "not open");
  if (d.direct) {
    const int closed = ::close(d.fd);
    d.fd = -1;
    // On success this is true; otherwise Fail stores the close error and gives false.
    return closed == 0 || Fail(error, Reason("cannot close", errno));
  }
  // Only the first failure is kept. close runs even after an earlier failure so the descriptor is
  // released, and the rename is skipped once any step failed.
  std::string reason;
  if (::fchmod(d.fd, d.mode) != 0) reason = Reason("cannot set permissions", errno);
  if (reason.empty() && ::fsync(d.fd) != 0) reason = Reason("cannot flush", errno);
  if (::close(d.fd) != 0 && reason.empty()) reason = Reason("cannot close", errno);
  d.fd = -1;
  if (reason.empty() && std::rename(d.temp.c_str(), d.target.c_str()) != 0)
    reason = Reason("cannot replace", errno);
  if (!reason.empty()) {
    ::unlink(d.temp.c_str());
    d.temp.clear();
    return Fail(error, reason);
  }
  // Cleared so that a later Abandon or the destructor does not unlink that name after it has been
  // renamed away.
  d.temp.clear();
  const int dirFd = ::open(FolderOf(d.target).c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

// A second call finds fd -1 and temp empty and does nothing; after Commit it removes nothing.
void AtomicFileStream::Abandon() {
  Impl& d = *m_impl;
  if (d.fd >= 0) ::close(d.fd);
  d.fd = -1;
  if (!d.temp.empty()) ::unlink(d.temp.c_str());
  d.temp.clear();
}

}  // namespace velmora
