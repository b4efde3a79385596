/*
 * Shows logged drive calls in a capped, read-only text box whose title a timer refreshes from the
 * session link's counters. Lines come in through AppendLine. The frame trace buffer is only read
 * here, when the context menu's save command writes it out with a whole-file replace. Closing by
 * the close box or by Escape both end in NotifyClosed, which tells the owner through the callback
 * set with SetOnClose.
 */
#include "gui/app/CCommandViewDlg.h"

#include <QCloseEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include "core/files/AtomicFileWriter.h"
#include "core/link/Link.h"
#include "gui/app/AppSession.h"
#include "gui/common/LocalPath.h"
#include "gui/common/Prompts.h"

namespace velmora {

CCommandViewDlg::CCommandViewDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("commandView"));
  setModal(false);
  m_edit = new QPlainTextEdit(this);
  m_edit->setObjectName(QStringLiteral("edit1140"));
  m_edit->setReadOnly(true);
  m_edit->setUndoRedoEnabled(false);
  m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_edit->setMaximumBlockCount(kMaxLines);
  m_edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_edit->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_edit, &QWidget::customContextMenuRequested, this, &CCommandViewDlg::ShowContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(m_edit);
  resize(520, 320);
  m_titleTimer = new QTimer(this);
  connect(m_titleTimer, &QTimer::timeout, this, &CCommandViewDlg::RefreshTitle);
  m_titleTimer->start(kTitlePeriodMs);
  // The first refresh runs at once, so the title carries the counters before the first tick 500 ms
  // later.
  RefreshTitle();
}

QString CCommandViewDlg::TitleWithCounters(std::uint64_t requests, std::uint64_t replies,
                                           std::uint64_t timeouts, std::uint64_t crcFailures,
                                           std::uint64_t resends) {
  return tr("Command View Dialog - 요청 %1, 응답 %2, 시간 초과 %3, CRC 오류 %4, 재전송 %5")
      .arg(requests)
      .arg(replies)
      .arg(timeouts)
      .arg(crcFailures)
      .arg(resends);
}

void CCommandViewDlg::RefreshTitle() {
  const DriveLinkStats t = Session().DriveLink().Stats().totals;
  const QString title =
      TitleWithCounters(t.requests, t.replies, t.timeouts, t.crcFailures, t.resends);
  // Setting an equal title is skipped, so a tick changes the window only when a counter moved.
  if (title != windowTitle()) setWindowTitle(title);
}

void CCommandViewDlg::AppendLine(const QString& line) {
  // The edit's own cursor is used, so a line lands at the caret and the view scrolls to it.
  QTextCursor cursor = m_edit->textCursor();
  cursor.clearSelection();
  cursor.insertText(line);
  cursor.insertBlock();
  m_edit->setTextCursor(cursor);
  m_edit->ensureCursorVisible();
}

QStringList CCommandViewDlg::Lines() const {
  // Each AppendLine ends with a block break, which leaves an empty last block. For example "a" and
  // "b" give "a\nb\n", which splits to "a","b","" and then loses the empty tail. An empty box
  // gives no lines.
  QStringList lines = m_edit->toPlainText().split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The text box's own menu (copy, select all) with the trace command below it.
void CCommandViewDlg::ShowContextMenu(const QPoint& at) {
  // Held here, so the menu is deleted once exec returns.
  std::unique_ptr<QMenu> menu(m_edit->createStandardContextMenu());
  menu->addSeparator();
  menu->addAction(tr("프레임 트레이스 저장..."), this,
                  &CCommandViewDlg::OnSaveFrameTrace);
  // The request point is in viewport coordinates, but exec needs a screen position.
  menu->exec(m_edit->viewport()->mapToGlobal(at));
}

bool CCommandViewDlg::SaveFrameTrace(const QString& path, std::string* error) const {
  std::string text = FrameTraceHeader() + '\n';
  for (const std::string& line : m_trace->Lines()) {
    text += line;
    text += '\n';
  }
  return WriteFileAtomically(LocalPath(path), text, error);
}

void CCommandViewDlg::OnSaveFrameTrace() {
  const QString path = GetSaveFileName(this, QString(), QString(),
                                       tr("트레이스 (*.txt);;모든 파일 (*)"));
  // An empty path means the file dialog was cancelled, so nothing is written.
  if (path.isEmpty()) return;
  std::string error;
  if (!SaveFrameTrace(path, &error))
    ShowNotice(this, tr("파일을 저장할 수 없습니다.\n") + path + QLatin1Char('\n') +
                         QString::fromStdString(error));
}

void CCommandViewDlg::closeEvent(QCloseEvent* event) {
  event->accept();
  NotifyClosed();
}

// Escape closes it like the close box.
void CCommandViewDlg::reject() {
  QDialog::reject();
  NotifyClosed();
}

// The owner clears the callback while it runs, so it is called from a copy.
void CCommandViewDlg::NotifyClosed() {
  const std::function<void()> onClose = m_onClose;
  if (onClose) onClose();
}

}  // namespace velmora
