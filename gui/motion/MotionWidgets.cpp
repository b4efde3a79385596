/*
 * Provides small helpers shared by the motion windows: a line-edit factory that names each edit
 * after its control id and limits input to 16 characters, a palette change for coloured fields,
 * and the integer range warning.
 */
#include "gui/motion/MotionWidgets.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPalette>

#include "gui/common/Prompts.h"

namespace velmora {

QLineEdit* MakeMotionEdit(QWidget* parent, int id) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QStringLiteral("edit%1").arg(id));
  edit->setMaxLength(16);
  return edit;
}

void SetBackground(QLineEdit* edit, const QColor& colour) {
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, colour);
  // Text is set to black so that it stays readable on any base colour, whatever the style.
  palette.setColor(QPalette::Text, Qt::black);
  edit->setPalette(palette);
}

void ShowRangePrompt(QWidget* owner, std::int32_t min, std::int32_t max) {
  ShowMessage(owner,
              QCoreApplication::translate("velmora::MotionWidgets",
                                          "%1에서 %2 사이의 정수를 입력하십시오.")
                  .arg(min)
                  .arg(max),
              kAppTitle, PromptIcon::Warning);
}

}  // namespace velmora
