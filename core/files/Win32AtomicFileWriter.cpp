/*
 * Gives the same atomic file writing on Windows, with UTF-8 paths widened for the wide API.
 * FinalPath follows links to the file to replace, and CreateTemporary makes an exclusive new file
 * beside it. Data is written in chunks, flushed and closed, and then moved over the target with
 * write-through. AtomicFileStream spreads these steps over Open, Write and Commit, and its Impl
 * keeps the open handle and both paths. Every failed path deletes the temporary file it created.
 */
#include "core/files/AtomicFileWriter.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "core/platform/Win32Error.h"

namespace velmora {

namespace {

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// Like the POSIX version, but the message after the step comes from Win32ErrorText for the Windows
// error code.
std::string Reason(const char* step, DWORD code) {
  return std::string(step) + ": " + Win32ErrorText(code);
}

// A new temporary file beside `target`; INVALID_HANDLE_VALUE when none could be made.
// The name mixes the process, the thread, the clock and the attempt, with no counter kept
// between calls; a name already taken is only another attempt (CREATE_NEW).
HANDLE CreateTemporary(const std::wstring& target, std::wstring& temp) {
  // Up to 100 names are tried. The suffix keeps the low 24 bits as six hex digits: mixed
  // 0x12ABCDEF gives ".tmpabcdef".
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // unsigned long is 32 bits on Windows, so these products and sums wrap modulo 2^32.
    const unsigned long mixed = GetCurrentProcessId() * 7919ul + GetCurrentThreadId() * 104729ul +
                                static_cast<unsigned long>(now.QuadPart) +
                                static_cast<unsigned long>(attempt) * 65537ul;
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L".tmp%06lx", mixed & 0xFFFFFFul);
    temp = target + suffix;
    // Share mode 0 keeps other handles out while the file is written; CREATE_NEW fails with
    // ERROR_FILE_EXISTS when the name is taken.
    const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // Any other failure, such as a missing folder or denied access, returns at once with
    // GetLastError still set for the caller.
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  // Reached only after 100 taken names; GetLastError then still holds ERROR_FILE_EXISTS from the
  // last attempt.
  return INVALID_HANDLE_VALUE;
}

// An existing file's path with every link on the way followed, so that a link is kept and the
// file it names is replaced (as realpath does on POSIX); `path` itself when it does not exist.
std::wstring FinalPath(const std::wstring& path) {
  // Access 0 with backup semantics also opens a folder, so a folder path resolves here and is
  // refused by the caller; full sharing lets it open a file that others hold open.
  const HANDLE file = CreateFileW(path.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                      FILE_NAME_NORMALIZED);
  // When the buffer is too small, the return value is the length needed including the terminator;
  // it is retried once with that length, below 32768.
  if (n >= final.size() && n < 32768) {
    final.resize(n + 1);
    n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                  FILE_NAME_NORMALIZED);
  }
  CloseHandle(file);
  // A failed or still too short query falls back to the name as given.
  if (n == 0 || n >= final.size()) return path;
  final.resize(n);
  return final;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  if (path.empty()) return Fail(error, "empty file name");
  const std::wstring named = WidenUtf8(path);
  // An empty widened name is taken to mean bytes that are not UTF-8; an empty path was already
  // refused above.
  if (named.empty()) return Fail(error, "file name is not valid UTF-8");
  const std::wstring target = FinalPath(named);

  // Only a folder is refused. A missing target (INVALID_FILE_ATTRIBUTES) is created by the move,
  // and other existing files are replaced.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Fail(error, "cannot replace: Is a directory");

  std::wstring temp;
  const HANDLE file = CreateTemporary(target, temp);
  // GetLastError still holds the error of CreateTemporary's last CreateFileW.
  if (file == INVALID_HANDLE_VALUE) return Fail(error, Reason("cannot create", GetLastError()));

  auto abandon = [&](const std::string& reason) {
    CloseHandle(file);
    DeleteFileW(temp.c_str());
    return Fail(error, reason);
  };

  std::size_t done = 0;
  while (done < bytes.size()) {
    // Chunks are at most 1 MiB so each count fits a DWORD; 2.5 MiB goes as 1, 1 and 0.5 MiB. A
    // write of zero bytes counts as failure, so the loop cannot spin.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      return abandon(Reason("cannot write", GetLastError()));
    done += written;
  }
  if (!FlushFileBuffers(file)) return abandon(Reason("cannot flush", GetLastError()));
  // The handle is not closed again after a failed CloseHandle; only the file is deleted.
  if (!CloseHandle(file)) {
    const DWORD code = GetLastError();
    DeleteFileW(temp.c_str());
    return Fail(error, Reason("cannot close", code));
  }
  // Write-through: the rename is on disk when the call returns, as the folder fsync makes it
  // on POSIX.
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // When the move fails, the existing target keeps its old contents.
    const DWORD code = GetLastError();
    DeleteFileW(temp.c_str());
    return Fail(error, Reason("cannot replace", code));
  }
  return true;
}

// file is INVALID_HANDLE_VALUE when nothing is open, and temp is empty when there is no file to
// delete.
struct AtomicFileStream::Impl {
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring temp;
  std::wstring target;
};

AtomicFileStream::AtomicFileStream() : m_impl(std::make_unique<Impl>()) {}

AtomicFileStream::~AtomicFileStream() { Abandon(); }

bool AtomicFileStream::IsOpen() const { return m_impl->file != INVALID_HANDLE_VALUE; }

bool AtomicFileStream::Open(const std::string& path, std::string* error) {
  // Reopening drops any earlier uncommitted temporary file first.
  Abandon();
  if (path.empty()) return Fail(error, "empty file name");
  const std::wstring named = WidenUtf8(path);
  if (named.empty()) return Fail(error, path + ": file name is not valid UTF-8");
  Impl& d = *m_impl;
  d.target = FinalPath(named);
  const DWORD attributes = GetFileAttributesW(d.target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Fail(error, path + ": cannot replace: Is a directory");
  d.file = CreateTemporary(d.target, d.temp);
  if (d.file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // CreateTemporary left the last name it tried in temp, a file this call did not create, so it
    // is cleared to keep Abandon from deleting it.
    d.temp.clear();
    return Fail(error, path + ": " + Reason("cannot create", code));
  }
  return true;
}

// A failed write leaves the stream open and the bytes already written in the file; the caller
// chooses to Abandon.
bool AtomicFileStream::Write(std::string_view bytes, std::string* error) {
  Impl& d = *m_impl;
  if (d.file == INVALID_HANDLE_VALUE) return Fail(error, "not open");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(d.file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      return Fail(error, Reason("cannot write", GetLastError()));
    done += written;
  }
  return true;
}

bool AtomicFileStream::Commit(std::string* error) {
  Impl& d = *m_impl;
  if (d.file == INVALID_HANDLE_VALUE) return Fail(error, "not open");
  std::string reason;
  // Only the first failure is kept. CloseHandle runs even after a failed flush, and the move is
  // tried only when both succeeded.
  if (!FlushFileBuffers(d.file)) reason = Reason("cannot flush", GetLastError());
  if (!CloseHandle(d.file) && reason.empty()) reason = Reason("cannot close", GetLastError());
  d.file = INVALID_HANDLE_VALUE;
  if (reason.empty() && !MoveFileExW(d.temp.c_str(), d.target.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    reason = Reason("cannot replace", GetLastError());
  if (!reason.empty()) {
    DeleteFileW(d.temp.c_str());
    d.temp.clear();
    return Fail(error, reason);
  }
  // Cleared so that a later Abandon or the destructor does not delete that name after the move.
  d.temp.clear();
  return true;
}

void AtomicFileStream::Abandon() {
  Impl& d = *m_impl;
  if (d.file != INVALID_HANDLE_VALUE) CloseHandle(d.file);
  d.file = INVALID_HANDLE_VALUE;
  if (!d.temp.empty()) DeleteFileW(d.temp.c_str());
  d.temp.clear();
}

}  // namespace velmora
