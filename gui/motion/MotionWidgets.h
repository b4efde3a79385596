#pragma once

#include <QColor>
#include <cstdint>

class QLineEdit;
class QPushButton;
class QWidget;

namespace velmora {

// Controls of the motion windows, named after their control ids ("btn1033", "edit1067").
QPushButton* MakeMotionButton(QWidget* parent, int id, const char* text);
QLineEdit* MakeMotionEdit(QWidget* parent, int id);
void SetBackground(QLineEdit* edit, const QColor& colour);

// The number fields' range prompt: "Please enter an integer between MIN and MAX.", with the
// application title and the warning icon.
void ShowRangePrompt(QWidget* owner, std::int32_t min, std::int32_t max);

}  // namespace velmora
