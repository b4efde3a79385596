#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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
// line, so memory stays bounded however long the recording. The file is created (or emptied)
// by Open, before anything is recorded.
class StatusCsvStream {
 public:
  StatusCsvStream() = default;
  ~StatusCsvStream();
  StatusCsvStream(const StatusCsvStream&) = delete;
  StatusCsvStream& operator=(const StatusCsvStream&) = delete;

  bool Open(const std::string& path, std::string* error);
  void Append(const StatusSample& sample);
  // Writes what is buffered and closes the file; false (with `error`) when any write failed.
  bool Close(std::string* error);

  bool IsOpen() const { return m_file != nullptr; }
  std::size_t Lines() const { return m_lines; }

  static constexpr std::size_t kFlushBytes = 64 * 1024;

 private:
  void Flush();

  std::FILE* m_file = nullptr;
  std::string m_buffer;
  std::string m_error;
  std::chrono::steady_clock::time_point m_origin;
  std::chrono::steady_clock::time_point m_bufferStart;
  std::size_t m_lines = 0;
};

}  // namespace velmora
