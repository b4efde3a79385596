#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/files/AtomicFileWriter.h"
#include "core/motion/StatusHistory.h"

namespace velmora {

// The status CSV: a header line, then one line per sample with its time in seconds from the
// file's first sample (microsecond digits, always a '.' whatever the locale), the command and
// actual positions, the velocity, the position error and the status word in hexadecimal.
// Lines end in "\n".
inline constexpr char kStatusCsvHeader[] =
    "time_s,cmd_pos,actual_pos,actual_vel,pos_error,status_word\n";

std::string StatusCsvLine(const StatusSample& sample,
                          std::chrono::steady_clock::time_point origin);
// The whole file for `samples` (oldest first); the header alone when there are none.
std::string StatusCsvText(const std::vector<StatusSample>& samples);
// Writes StatusCsvText through the atomic writer; `error` gets the reason of a failure.
bool WriteStatusCsv(const std::string& path, const std::vector<StatusSample>& samples,
                    std::string* error);

// The same file written while the samples come, for commands that record for as long as they
// run: lines gather in a buffer that goes to the file at 64 KiB or a second after its first
// line, so memory stays bounded however long the recording. The lines go to a temporary file
// beside the target (created by Open, before anything is recorded) that Close puts in place of
// the target; a recording that could not be written in full never replaces an existing file.
class StatusCsvStream {
 public:
  StatusCsvStream() = default;
  StatusCsvStream(const StatusCsvStream&) = delete;
  StatusCsvStream& operator=(const StatusCsvStream&) = delete;

  bool Open(const std::string& path, std::string* error);
  void Append(const StatusSample& sample);
  // Writes what is buffered and puts the file in place; false (with `error`) when any write
  // failed, and then the target is left as it was.
  bool Close(std::string* error);
  // Drops the recording; the target is left as it was.
  void Abandon();

  bool IsOpen() const { return m_file.IsOpen(); }
  // A write has failed: the recording can no longer be complete.
  bool Failed() const { return !m_error.empty(); }
  std::size_t Lines() const { return m_lines; }

  static constexpr std::size_t kFlushBytes = 64 * 1024;

 private:
  void Flush();

  AtomicFileStream m_file;
  std::string m_buffer;
  std::string m_error;
  std::chrono::steady_clock::time_point m_origin;
  std::chrono::steady_clock::time_point m_bufferStart;
  std::size_t m_lines = 0;
};

}  // namespace velmora
