/*
 * Routes every message box and file dialog through replaceable handlers kept in function-local
 * statics. When a handler is set, the call goes to it and no Qt dialog appears; otherwise a
 * QMessageBox or QFileDialog runs modally. Helper functions map the prompt enums to Qt's and back.
 * PromptRecorder installs both handlers for its lifetime, records each call, answers from queues,
 * and clears both handlers when destroyed.
 */
#include "gui/common/Prompts.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QMessageBox>

namespace velmora {

namespace {

// A function-local static is built on first use, whatever the order of static initialization. An
// empty function means no handler.
MessageHandler& Handler() {
  static MessageHandler handler;
  return handler;
}

FileDialogHandler& FileHandler() {
  static FileDialogHandler handler;
  return handler;
}

QMessageBox::Icon ToQt(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Question: return QMessageBox::Question;
    case PromptIcon::Critical: return QMessageBox::Critical;
    // None, and any value not listed, falls through to NoIcon.
    case PromptIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQt(PromptButtons buttons) {
  switch (buttons) {
    case PromptButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    // Ok, and any value not listed, gives a box with Ok alone.
    case PromptButtons::Ok: break;
  }
  return QMessageBox::Ok;
}

// Ok, and any button not listed (for example Close), reads as Ok.
PromptAnswer FromQt(int button) {
  switch (button) {
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    case QMessageBox::Cancel: return PromptAnswer::Cancel;
    default: break;
  }
  return PromptAnswer::Ok;
}

// The answer a click on the box's first button gives: Yes for both Yes sets, Ok for Ok and
// OkCancel.
PromptAnswer FirstButton(PromptButtons buttons) {
  return buttons == PromptButtons::YesNo || buttons == PromptButtons::YesNoCancel
             ? PromptAnswer::Yes
             : PromptAnswer::Ok;
}

// The close box answers like the cancelling button: an Ok box gives Ok, YesNo has no Cancel so
// gives No, and OkCancel and YesNoCancel give Cancel.
PromptAnswer CloseAnswer(PromptButtons buttons) {
  switch (buttons) {
    case PromptButtons::Ok: return PromptAnswer::Ok;
    case PromptButtons::YesNo: return PromptAnswer::No;
    default: break;
  }
  return PromptAnswer::Cancel;
}

}  // namespace

PromptAnswer ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                         PromptIcon icon, PromptButtons buttons) {
  const PromptCall call{owner, text, caption, icon, buttons};
  // A handler replaces the dialog entirely, and its answer is returned unchanged.
  if (Handler()) return Handler()(call);
  const std::unique_ptr<QMessageBox> box = MakeMessageBox(call);
  // exec blocks in a nested event loop until a button is clicked or the box is closed.
  const int result = box->exec();
  // The close box answers like the box's cancelling button.
  if (box->clickedButton() == nullptr) return CloseAnswer(buttons);
  return FromQt(result);
}

std::unique_ptr<QMessageBox> MakeMessageBox(const PromptCall& call) {
  auto box = std::make_unique<QMessageBox>(ToQt(call.icon), call.caption, call.text,
                                           ToQt(call.buttons), call.owner);
  // A short text must not make the box so narrow that the window manager cuts its caption:
  // room for the caption and the title bar's buttons. (QMessageBox ignores a minimum width, so
  // the room is a spacer across its grid.)
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    // A caption 100 pixels wide in the box's font gives a 240-pixel spacer: 140 pixels of room for
    // the title bar's buttons.
    const int captionWidth = QFontMetrics(box->font()).horizontalAdvance(call.caption) + 140;
    // The spacer goes in a new row below the last one and spans every column, so it sets the width
    // without moving any control.
    grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

void ShowAppMessage(QWidget* owner, const QString& text) { ShowMessage(owner, text, kAppTitle); }

void ShowErrorMessage(const QString& text) {
  ShowMessage(nullptr, text, QStringLiteral("Error Message"), PromptIcon::Warning);
}

// The context string must match the one in the translation file for the English caption to be
// found.
QString NoticeCaption() { return QCoreApplication::translate("velmora::Prompts", "메세지"); }

void ShowNotice(QWidget* owner, const QString& text) { ShowMessage(owner, text, NoticeCaption()); }

bool AskYesNo(QWidget* owner, const QString& text) {
  return ShowMessage(owner, text, kConfirmCaption, PromptIcon::Warning, PromptButtons::YesNo) ==
         PromptAnswer::Yes;
}

QString GetOpenFileName(QWidget* owner, const QString& caption, const QString& directory,
                        const QString& filter) {
  // The handler receives the owner, the kind, the caption, the directory and the filter; the
  // Folder request below passes an empty filter.
  if (FileHandler()) return FileHandler()({owner, FileDialogKind::Open, caption, directory, filter});
  return QFileDialog::getOpenFileName(owner, caption, directory, filter);
}

QString GetSaveFileName(QWidget* owner, const QString& caption, const QString& directory,
                        const QString& filter) {
  if (FileHandler()) return FileHandler()({owner, FileDialogKind::Save, caption, directory, filter});
  return QFileDialog::getSaveFileName(owner, caption, directory, filter);
}

QString GetExistingDirectory(QWidget* owner, const QString& caption, const QString& directory) {
  if (FileHandler()) return FileHandler()({owner, FileDialogKind::Folder, caption, directory, {}});
  return QFileDialog::getExistingDirectory(owner, caption, directory);
}

void SetMessageHandler(MessageHandler handler) { Handler() = std::move(handler); }
void SetFileDialogHandler(FileDialogHandler handler) { FileHandler() = std::move(handler); }

PromptRecorder::PromptRecorder() {
  SetMessageHandler([this](const PromptCall& call) {
    m_messages.push_back(call);
    // Once the queued answers run out, each box is answered as if its first button were clicked.
    if (m_answers.empty()) return FirstButton(call.buttons);
    const PromptAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  });
  SetFileDialogHandler([this](const FileDialogCall& call) {
    m_fileDialogs.push_back(call);
    // With no queued path, the answer is an empty string, the same as cancelling a Qt file dialog.
    if (m_files.empty()) return QString();
    QString path = m_files.front();
    m_files.pop_front();
    return path;
  });
}

PromptRecorder::~PromptRecorder() {
  // Clears both handlers unconditionally, even ones installed after this recorder. With two
  // recorders alive, the later one's handlers replace the earlier one's.
  SetMessageHandler({});
  SetFileDialogHandler({});
}

QStringList PromptRecorder::Texts() const {
  QStringList texts;
  for (const PromptCall& call : m_messages) texts << call.text;
  return texts;
}

// Drops the recorded calls and the pending answers; the handlers stay installed.
void PromptRecorder::Clear() {
  m_messages.clear();
  m_fileDialogs.clear();
  m_answers.clear();
  m_files.clear();
}

}  // namespace velmora
