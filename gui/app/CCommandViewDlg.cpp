#include "gui/app/CCommandViewDlg.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

namespace velmora {

CCommandViewDlg::CCommandViewDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("commandView"));
  setWindowTitle(QStringLiteral("Command View Dialog"));
  setModal(false);
  m_edit = new QPlainTextEdit(this);
  m_edit->setObjectName(QStringLiteral("edit1140"));
  m_edit->setReadOnly(true);
  m_edit->setUndoRedoEnabled(false);
  m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_edit->setMaximumBlockCount(kMaxLines);
  m_edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(m_edit);
  resize(520, 320);
}

void CCommandViewDlg::AppendLine(const QString& line) {
  QTextCursor cursor = m_edit->textCursor();
  cursor.clearSelection();
  cursor.insertText(line);
  cursor.insertBlock();
  m_edit->setTextCursor(cursor);
  m_edit->ensureCursorVisible();
}

QStringList CCommandViewDlg::Lines() const {
  QStringList lines = m_edit->toPlainText().split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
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
