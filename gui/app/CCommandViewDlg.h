#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/link/FrameTrace.h"

class QPlainTextEdit;
class QTimer;

namespace velmora {

// "Command View Dialog": one read-only text box that shows each logged drive call as a line.
// Modeless; the main view owns it and ends it on the menu toggle or on its close box.
// Its title bar carries the caption and then the session's link counters (LinkStats totals),
// read every kTitlePeriodMs while it is open: reading them sends nothing.
class CCommandViewDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CCommandViewDlg(QWidget* parent = nullptr);

  // Inserts `line` and a line end at the caret (the end, unless the user clicked elsewhere).
  void AppendLine(const QString& line);
  QStringList Lines() const;
  QPlainTextEdit* Edit() const { return m_edit; }

  // The caption followed by the counters, e.g. "Command View Dialog - requests 12, replies 11,
  // time-outs 1, CRC failures 0, resends 0".
  static QString TitleWithCounters(std::uint64_t requests, std::uint64_t replies,
                                   std::uint64_t timeouts, std::uint64_t crcFailures,
                                   std::uint64_t resends);
  void RefreshTitle();
  static constexpr int kTitlePeriodMs = 500;

  // Called when the close box is used, so that the owner can end the window.
  void SetOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

  // Oldest lines are dropped beyond this, so a long session cannot exhaust memory.
  static constexpr int kMaxLines = 100000;

  // The frames of the link while the view is open, for the text box's context-menu command
  // "프레임 트레이스 저장..." (any thread may add to it).
  const std::shared_ptr<FrameTraceBuffer>& FrameTrace() const { return m_trace; }
  // Writes the trace kept so far to `path` (header line first), replacing a file there only
  // when all of it was written. False with the reason in `error`.
  bool SaveFrameTrace(const QString& path, std::string* error) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void NotifyClosed();
  void ShowContextMenu(const QPoint& at);
  void OnSaveFrameTrace();

  QPlainTextEdit* m_edit;
  QTimer* m_titleTimer;
  std::function<void()> m_onClose;
  std::shared_ptr<FrameTraceBuffer> m_trace = std::make_shared<FrameTraceBuffer>();
};

}  // namespace velmora
