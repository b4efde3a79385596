#pragma once

#include <cstdint>

namespace velmora {

class Link;

// While one lives, `link` repeats a request whose command is idempotent (IsIdempotentCommand)
// after a time-out or a given-up bad CRC, up to `retries` times, each after the line has
// settled (the late-reply guard). Jobs of many requests (backup, restore, diff) put one around
// their work, so one lost reply does not end them; single transactions of the windows keep the
// protocol's rule (one resend after a bad CRC). Scopes nest: the innermost one counts, and its
// end brings the outer one back. A link is used by one thread at a time, and so is its scope.
class JobRetryScope {
 public:
  // Five: at 5 % lost replies, four losses in a row (three retries) ended about one restore of
  // 4000 requests in twenty; six in a row happen once in 60 million requests.
  explicit JobRetryScope(Link& link, int retries = 5);
  ~JobRetryScope();
  JobRetryScope(const JobRetryScope&) = delete;
  JobRetryScope& operator=(const JobRetryScope&) = delete;

  // Retries a request may still get on `link`: 0 outside any scope.
  static int Current(const Link& link);

 private:
  Link& m_link;
  int m_previous;
};

// Whether sending `command` twice leaves the drive as sending it once: reads, writes that set
// a value, and stops. Moves, servo and alarm reset, table runs, firmware erases and blocks, and
// codes this list does not know (raw frames) are never repeated blindly.
bool IsIdempotentCommand(std::uint8_t command);

}  // namespace velmora
