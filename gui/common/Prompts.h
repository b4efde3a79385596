#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QMessageBox;
class QWidget;

namespace velmora {

// Every message box and file dialog of the application goes through here, so that tests can
// replace the real boxes with a recorder that returns scripted answers.

inline const QString kAppTitle = QStringLiteral("Velmora ");  // caption of boxes without their own
inline const QString kConfirmCaption = QStringLiteral("Warning");
// "메세지" (English: "Message"), the caption of notices.
QString NoticeCaption();

enum class PromptIcon { None, Information, Warning, Question, Critical };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

struct PromptCall {
  QWidget* owner = nullptr;
  QString text;
  QString caption;
  PromptIcon icon = PromptIcon::None;
  PromptButtons buttons = PromptButtons::Ok;
};

enum class FileDialogKind { Open, Save, Folder };

struct FileDialogCall {
  QWidget* owner = nullptr;
  FileDialogKind kind = FileDialogKind::Open;
  QString caption;
  QString directory;
  QString filter;
};

// The general message box. `owner` may be null (boxes "with no owner window").
PromptAnswer ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                         PromptIcon icon = PromptIcon::None,
                         PromptButtons buttons = PromptButtons::Ok);
// A box with the application title as caption and an OK button.
void ShowAppMessage(QWidget* owner, const QString& text);
// "Error Message" with the warning icon and no owner: failed drive operations.
void ShowErrorMessage(const QString& text);
// "메세지" with an OK button: notices and file messages.
void ShowNotice(QWidget* owner, const QString& text);
// "Warning" with Yes and No; true for Yes.
bool AskYesNo(QWidget* owner, const QString& text);

// File dialogs; an empty string when the user cancels.
QString GetOpenFileName(QWidget* owner, const QString& caption, const QString& directory,
                        const QString& filter);
QString GetSaveFileName(QWidget* owner, const QString& caption, const QString& directory,
                        const QString& filter);
// A folder chooser (the recorder answers it from its queued files).
QString GetExistingDirectory(QWidget* owner, const QString& caption, const QString& directory);

// The real box for a call, not yet shown (the screenshots show it without waiting).
std::unique_ptr<QMessageBox> MakeMessageBox(const PromptCall& call);

// Handlers that replace the real boxes (tests, screenshots). Empty functions restore them.
using MessageHandler = std::function<PromptAnswer(const PromptCall&)>;
using FileDialogHandler = std::function<QString(const FileDialogCall&)>;
void SetMessageHandler(MessageHandler handler);
void SetFileDialogHandler(FileDialogHandler handler);

// Records every box and file dialog while it lives and answers from a script: queued answers
// first, then the default (the first button of the box; cancel for file dialogs).
class PromptRecorder {
 public:
  PromptRecorder();
  ~PromptRecorder();
  PromptRecorder(const PromptRecorder&) = delete;
  PromptRecorder& operator=(const PromptRecorder&) = delete;

  void QueueAnswer(PromptAnswer answer) { m_answers.push_back(answer); }
  void QueueFile(const QString& path) { m_files.push_back(path); }

  const std::vector<PromptCall>& Messages() const { return m_messages; }
  const std::vector<FileDialogCall>& FileDialogs() const { return m_fileDialogs; }
  QStringList Texts() const;
  void Clear();

 private:
  std::vector<PromptCall> m_messages;
  std::vector<FileDialogCall> m_fileDialogs;
  std::deque<PromptAnswer> m_answers;
  std::deque<QString> m_files;
};

}  // namespace velmora
