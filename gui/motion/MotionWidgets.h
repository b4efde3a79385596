#pragma once

#include <QColor>
#include <cstdint>

class QLineEdit;
class QWidget;

namespace velmora {

// A number field of the motion windows, named after its control id ("edit1067").
QLineEdit* MakeMotionEdit(QWidget* parent, int id);
void SetBackground(QLineEdit* edit, const QColor& colour);

// The number fields' range prompt: "Please enter an integer between MIN and MAX.", with the
// application title and the warning icon.
void ShowRangePrompt(QWidget* owner, std::int32_t min, std::int32_t max);

}  // namespace velmora
