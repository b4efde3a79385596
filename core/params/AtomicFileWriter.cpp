/*
 * Replaces a file's contents so that the target holds either the old bytes or the new ones in
 * full. The bytes go to a temporary file beside the target, which is flushed to disk and renamed
 * over it. A failure before the rename deletes the temporary file, leaves the target as it was and
 * puts the reason in `error`. A symlink is resolved, so the file it points to is replaced rather
 * than the link itself.
 */
#include "params/AtomicFileWriter.h"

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

std::string Reason(const char* step, int err) {
  return std::string(step) + ": " + std::strerror(err);
}

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// Folder for the final fsync: "name" gives ".", "/name" gives "/" and "a/b" gives "a".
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
  mode_t mode = 0;
  if (lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) {
      char resolved[PATH_MAX];
      // If realpath fails, the link path stays the target and the rename replaces the link itself.
      if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
    }
    if (stat(target.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) return Fail(error, Reason("cannot replace", EISDIR));
      if (!S_ISREG(info.st_mode)) return Fail(error, "not a regular file");
      mode = info.st_mode & 07777;  // keep the permissions of the file being replaced
    }
  }
  if (mode == 0) {
    // The umask can only be read by setting it, so it is set to 0 and restored at once. A new file
    // then gets 0666 minus the mask, for example 0644 under mask 022.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  // The temporary file sits in the target's folder so that the rename stays within one file
  // system.
  std::string pattern = target + ".tmpXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return Fail(error, Reason("cannot create", errno));
  const std::string temp(name.data());

  auto abandon = [&](const std::string& reason) {
    ::close(fd);
    ::unlink(temp.c_str());
    return Fail(error, reason);
  };

  std::size_t done = 0;
  // write may store fewer bytes than asked, so the loop continues from `done`; a write interrupted
  // by a signal is simply retried.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(Reason("cannot write", errno));
    }
    done += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file with mode 0600, so the kept or umask-derived mode is set explicitly.
  if (::fchmod(fd, mode) != 0) return abandon(Reason("cannot set permissions", errno));
  if (::fsync(fd) != 0) return abandon(Reason("cannot flush", errno));
  // After close the descriptor is gone whether or not it succeeded, so only the file is unlinked
  // here and `abandon` is not used.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return Fail(error, Reason("cannot close", err));
  }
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

}  // namespace velmora
