/*
 * Formats status samples as CSV lines and writes them in one go through WriteFileAtomically or
 * line by line through StatusCsvStream. Times count from an origin: the vector's first sample, or
 * the first sample appended after Open. The stream gathers lines in m_buffer and Flush hands them
 * to the AtomicFileStream. The first failed write is kept in m_error, and from then on nothing
 * more is written.
 */
#include "core/motion/StatusCsv.h"


#include "core/files/AtomicFileWriter.h"

namespace velmora {

std::string StatusCsvLine(const StatusSample& sample,
                          std::chrono::steady_clock::time_point origin) {
  using namespace std::chrono;
  // printf's %f would follow the locale's decimal comma; the digits are built by hand.
  const long long micros = duration_cast<microseconds>(sample.time - origin).count();
  // Division truncates toward zero, so the sign comes from micros and both parts print as
  // magnitudes: a sample 0.5 s before the origin gives whole 0 and fraction -500000, printed as
  // "-0.500000".
  const long long whole = micros / 1000000, fraction = micros % 1000000;
  char line[128];
  std::snprintf(line, sizeof line, "%s%lld.%06lld,%d,%d,%d,%d,0x%08x\n",
                micros < 0 ? "-" : "", whole < 0 ? -whole : whole,
                fraction < 0 ? -fraction : fraction, sample.commandPos, sample.actualPos,
                sample.actualVel, sample.posError, sample.statusWord);
  return line;
}

std::string StatusCsvText(const std::vector<StatusSample>& samples) {
  std::string text = kStatusCsvHeader;
  for (const StatusSample& s : samples) text += StatusCsvLine(s, samples.front().time);
  return text;
}

bool WriteStatusCsv(const std::string& path, const std::vector<StatusSample>& samples,
                    std::string* error) {
  return WriteFileAtomically(path, StatusCsvText(samples), error);
}

bool StatusCsvStream::Open(const std::string& path, std::string* error) {
  m_error.clear();
  if (!m_file.Open(path, error)) return false;
  m_lines = 0;
  m_buffer = kStatusCsvHeader;
  m_buffer.reserve(kFlushBytes + 128);
  m_bufferStart = {};
  return true;
}

void StatusCsvStream::Append(const StatusSample& sample) {
  if (!m_file.IsOpen()) return;
  // The first line after Open sets the origin and the buffer's start time, so times count from
  // that sample.
  if (m_lines == 0) {
    m_origin = sample.time;
    m_bufferStart = sample.time;
  }
  m_buffer += StatusCsvLine(sample, m_origin);
  ++m_lines;
  // A flush on size or age bounds memory; the one-second timer then restarts at this sample.
  if (m_buffer.size() >= kFlushBytes || sample.time - m_bufferStart >= std::chrono::seconds(1)) {
    Flush();
    m_bufferStart = sample.time;
  }
}

void StatusCsvStream::Flush() {
  // After a failed write, later buffers are dropped instead of written, so Close reports the first
  // error rather than committing a file with gaps.
  if (!m_buffer.empty() && m_error.empty()) {
    std::string error;
    if (!m_file.Write(m_buffer, &error)) m_error = error;
  }
  m_buffer.clear();
}

bool StatusCsvStream::Close(std::string* error) {
  if (!m_file.IsOpen()) return m_error.empty();
  Flush();
  if (m_error.empty()) {
    std::string reason;
    if (!m_file.Commit(&reason)) m_error = reason;
  }
  m_file.Abandon();
  if (!m_error.empty() && error) *error = m_error;
  return m_error.empty();
}

void StatusCsvStream::Abandon() {
  m_buffer.clear();
  m_file.Abandon();
}

}  // namespace velmora
