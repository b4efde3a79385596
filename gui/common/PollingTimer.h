#pragma once

#include <Qt>
#include <functional>
#include <utility>

class QTimer;
class QWidget;

namespace velmora {

class Link;

// The timer of a polling window (moving test, teaching, two-axis test, I/O setting, pattern
// table, live plot) and the rules every such window keeps:
// - a tick waits while a modal window other than the polling window itself is up (a sweep, a
//   download, another test window owns the link then); the tick is skipped, not queued;
// - every message box and every nested window of its own runs under a Hold, so no tick runs
//   under it, and the timer runs on after it unless the window ended meanwhile;
// - a failure that ends the window goes through Fail: timer off, the failure text taken, the
//   motion the window started stopped, the text shown, the window's own close;
// - the window's every ending (done, closeEvent, its destructor) calls End, which stops the
//   motion it started (the stop does nothing when nothing runs, so every ending may call it).
// Copy gui/motion/TeachingPos for a new polling window.
class PollingTimer {
 public:
  // Whether ticks wait for a modal window of someone else (the plot only reads the history
  // then, and asks ModalOwnsLink before it polls).
  enum class UnderModal { Wait, Tick };

  PollingTimer(QWidget* window, int periodMs, std::function<void()> tick,
               Qt::TimerType type = Qt::CoarseTimer, UnderModal underModal = UnderModal::Wait);
  ~PollingTimer();
  PollingTimer(const PollingTimer&) = delete;
  PollingTimer& operator=(const PollingTimer&) = delete;

  // What stops the motion the window started (a held jog, a table run), logged; it runs
  // when the window ends and before the box of a failure, and does nothing when nothing runs.
  void SetStopMotion(std::function<void()> stop) { m_stopMotion = std::move(stop); }
  // How the window closes after a failure (accept, reject, its own Gone ...).
  void SetClose(std::function<void()> close) { m_close = std::move(close); }

  // The window opens (again): ticks start at the period.
  void Start();
  // No tick until Start or the end of a Hold that found the timer running.
  void Stop();
  bool Active() const;
  int Period() const;
  QTimer* Timer() const { return m_timer; }
  bool Ended() const { return m_ended; }
  // A modal window other than this one is up, and with it, whoever owns the link.
  bool ModalOwnsLink() const;

  // The timer stopped for the scope of a box or a nested window. After it the timer runs as it
  // did before (AsBefore), or runs in any case (Run: the re-reads that a tick starts), unless
  // the window ended meanwhile.
  class Hold {
   public:
    enum class Then { AsBefore, Run };
    explicit Hold(PollingTimer& poll, Then then = Then::AsBefore);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    PollingTimer& m_poll;
    bool m_runAfter;
  };
  // `box` under a Hold.
  void Held(const std::function<void()>& box);

  // A failure ends the window: the failure text of `result` on `link` is taken before the stop
  // (whose reply would replace what the text reads), the motion is stopped before the box, so
  // that nothing runs on while the box waits, then the window closes.
  void Fail(const Link& link, int result);
  // The same with a box of the window's own.
  void Fail(const std::function<void()>& show);
  // The window ends: no more ticks until Start, the motion it started is stopped.
  void End();

 private:
  void OnTimeout();

  QWidget* m_window;
  QTimer* m_timer;
  std::function<void()> m_tick;
  UnderModal m_underModal;
  std::function<void()> m_stopMotion;
  std::function<void()> m_close;
  bool m_ended = false;
};

}  // namespace velmora
