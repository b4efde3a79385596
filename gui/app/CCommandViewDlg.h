#pragma once

#include <QDialog>
#include <functional>

class QPlainTextEdit;

namespace velmora {

// "Command View Dialog": one read-only text box that shows each logged drive call as a line.
// Modeless; the main view owns it and ends it on the menu toggle or on its close box.
class CCommandViewDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CCommandViewDlg(QWidget* parent = nullptr);

  // Inserts `line` and a line end at the caret (the end, unless the user clicked elsewhere).
  void AppendLine(const QString& line);
  QStringList Lines() const;
  QPlainTextEdit* Edit() const { return m_edit; }

  // Called when the close box is used, so that the owner can end the window.
  void SetOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

  // Oldest lines are dropped beyond this, so a long session cannot exhaust memory.
  static constexpr int kMaxLines = 100000;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void NotifyClosed();

  QPlainTextEdit* m_edit;
  std::function<void()> m_onClose;
};

}  // namespace velmora
