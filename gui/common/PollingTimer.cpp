/*
 * Wraps a QTimer parented to the polling window. Every timeout passes through OnTimeout, which
 * drops the tick after End or while someone else's modal window is up. Hold stops the timer for a
 * scope and restarts it on destruction. Fail and End both run the stop-motion hook.
 */
#include "gui/common/PollingTimer.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <string>
#include <utility>

#include "core/motion/FailureText.h"
#include "gui/common/DriveErrorBox.h"
#include "gui/common/WindowLanguage.h"

namespace velmora {

PollingTimer::PollingTimer(QWidget* window, int periodMs, std::function<void()> tick,
                           Qt::TimerType type, UnderModal underModal)
    : m_window(window), m_timer(new QTimer(window)), m_tick(std::move(tick)),
      m_underModal(underModal) {
  m_timer->setTimerType(type);
  m_timer->setInterval(periodMs);
  // The timer itself is the connection's context object, so the connection goes away with the
  // timer, which the destructor deletes.
  QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { OnTimeout(); });
}

// The window's members that the hooks name are gone by the time its children are deleted:
// the timer goes with this object, so no tick can reach them.
PollingTimer::~PollingTimer() { delete m_timer; }

void PollingTimer::Start() {
  // Clearing the end flag lets a window tick again after End.
  m_ended = false;
  m_timer->start();
}

void PollingTimer::Stop() { m_timer->stop(); }

bool PollingTimer::Active() const { return m_timer->isActive(); }

int PollingTimer::Period() const { return m_timer->interval(); }

bool PollingTimer::ModalOwnsLink() const {
  const QWidget* modal = QApplication::activeModalWidget();
  // The window's own modal run does not count. No modal window at all means nobody else owns the
  // link.
  return modal != nullptr && modal != m_window;
}

void PollingTimer::OnTimeout() {
  if (m_ended) return;
  if (m_underModal == UnderModal::Wait && ModalOwnsLink()) return;
  m_tick();
}

PollingTimer::Hold::Hold(PollingTimer& poll, Then then)
    : m_poll(poll), m_runAfter(then == Then::Run || poll.Active()) {
  m_poll.Stop();
}

PollingTimer::Hold::~Hold() {
  // Restarts the QTimer directly rather than through Start, so an ended window is not revived.
  if (m_runAfter && !m_poll.Ended()) m_poll.m_timer->start();
}

void PollingTimer::Held(const std::function<void()>& box) {
  const Hold hold(*this);
  box();
}

void PollingTimer::Fail(const Link& link, int result) {
  const std::string text = DriveFailureText(link, result, UiLanguage());
  // The lambda captures the text by reference; that is sound only because Fail runs the lambda
  // before this function returns.
  Fail([&text] { ShowDriveFailureText(text); });
}

void PollingTimer::Fail(const std::function<void()>& show) {
  // The order is timer off, motion stopped, box shown, window closed. Fail itself leaves m_ended
  // unchanged.
  m_timer->stop();
  if (m_stopMotion) m_stopMotion();
  show();
  if (m_close) m_close();
}

void PollingTimer::End() {
  m_timer->stop();
  // The flag makes a later Hold end skip its restart and makes any already-queued timeout return
  // early.
  m_ended = true;
  if (m_stopMotion) m_stopMotion();
}

}  // namespace velmora
