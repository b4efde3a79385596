#pragma once

// Where a command's text goes. Out() and Err() print to stdout and stderr, except on a thread
// that runs one bus of several at once (a BusCapture lives there): then the text goes into
// that bus's buffers, printed grouped per port when every bus has ended.

#include <atomic>
#include <string>

#include "core/i18n/Language.h"

namespace velmora::cli {

// The language of the core texts a run prints (drive errors, alarms, file and job texts).
// main sets it once from --lang or the locale before any command runs, and before a bus
// thread starts; after that it is only read. The CLI's own English messages do not change.
void SetTextLanguage(Language language);
Language TextLanguage();

#if defined(__GNUC__) && !defined(_WIN32)
#define VELMORA_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#else
#define VELMORA_PRINTF_LIKE
#endif

int Out(const char* format, ...) VELMORA_PRINTF_LIKE;
int Err(const char* format, ...) VELMORA_PRINTF_LIKE;
// The whole text to stdout and flushed; false when the output did not take all of it.
bool OutText(const std::string& text);
// Flushes stdout (nothing to do while captured).
void OutFlush();

// The Out/Err text and the job's progress of one bus of several.
struct BusCapture {
  // The capture of the calling thread, or null.
  static BusCapture* Current();

  std::string out;  // owner's thread only, until it has ended
  std::string err;
  // The running job's label ("backup") and percent, -1 before the first; read by the thread
  // that shows the progress of every bus.
  std::atomic<const char*> label{nullptr};
  std::atomic<int> percent{-1};
};

// Sends the Out/Err text of the thread it is made on into `capture` while it lives.
class CaptureScope {
 public:
  explicit CaptureScope(BusCapture& capture);
  ~CaptureScope();
  CaptureScope(const CaptureScope&) = delete;
  CaptureScope& operator=(const CaptureScope&) = delete;

 private:
  BusCapture* m_outer;
};

}  // namespace velmora::cli
