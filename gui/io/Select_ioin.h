#pragma once

#include "gui/io/IoFunctionPicker.h"

namespace velmora {

// "I/O Input Select": picks the function of one input terminal from 30 radio buttons
// (1152 ... 1181). It gets the terminal's function when it opens and hands back
// Selection(), which only "확인" changes. The fixed functions 1 ... 3 are not offered.
class Select_ioin : public IoFunctionPicker {
  Q_OBJECT
 public:
  // `function`: the terminal's function now, checked when the dialog opens.
  explicit Select_ioin(QWidget* parent = nullptr, int function = 0);

  // The function given at construction until "확인" takes the checked one.
  int Selection() const { return m_selection; }

  static constexpr int kFirstRadioId = 1152;

 private:
  int m_selection;
};

}  // namespace velmora
