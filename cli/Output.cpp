/*
 * Sends printf-style and whole-string output either to stdout and stderr or, while a CaptureScope
 * is live on the calling thread, into that thread's BusCapture buffers. Out and Err share Print,
 * which picks the out or err buffer through a pointer to member. Scopes nest: each one restores
 * the capture it replaced. The text language is one process-wide atomic that any thread may read.
 */
#include "cli/Output.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace velmora::cli {
namespace {

// Per thread, so bus threads never see each other's capture; null means print straight to the
// stream.
thread_local BusCapture* t_capture = nullptr;
std::atomic<Language> g_textLanguage{Language::Korean};

int Print(std::FILE* stream, std::string BusCapture::*buffer, const char* format,
          std::va_list args) {
  BusCapture* capture = t_capture;
  if (capture == nullptr) return std::vfprintf(stream, format, args);
  // A va_list can be consumed only once, so a copy is kept for a second formatting pass when the
  // text does not fit.
  std::va_list again;
  va_copy(again, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return n;
  }
  // n leaves out the terminating null, so n of 511 still fits in 512; a 600-character text gives n
  // 600 and is formatted again into a 601-byte vector.
  if (static_cast<std::size_t>(n) < sizeof small) {
    (capture->*buffer).append(small, static_cast<std::size_t>(n));
  } else {
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    (capture->*buffer).append(big.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
  return n;
}

}  // namespace

int Out(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int n = Print(stdout, &BusCapture::out, format, args);
  va_end(args);
  return n;
}

int Err(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int n = Print(stderr, &BusCapture::err, format, args);
  va_end(args);
  return n;
}

bool OutText(const std::string& text) {
  // While captured, the text is appended, counted as fully written, and not flushed.
  if (t_capture != nullptr) {
    t_capture->out += text;
    return true;
  }
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

void OutFlush() {
  if (t_capture == nullptr) std::fflush(stdout);
}

// The outer capture is saved and restored by the destructor, so nested scopes must end in reverse
// order on the same thread.
CaptureScope::CaptureScope(BusCapture& capture) : m_outer(t_capture) { t_capture = &capture; }
CaptureScope::~CaptureScope() { t_capture = m_outer; }
BusCapture* BusCapture::Current() { return t_capture; }

void SetTextLanguage(Language language) { g_textLanguage.store(language); }

Language TextLanguage() { return g_textLanguage.load(); }

}  // namespace velmora::cli
