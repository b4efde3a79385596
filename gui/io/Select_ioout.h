#pragma once

#include "gui/io/IoFunctionPicker.h"

namespace velmora {

// "I/O Output Select": picks the function of one output terminal from 23 radio buttons
// (1174 ... 1180 and 1182 ... 1197). It gets the terminal's function when it
// opens and hands back Selection(), which only "확인" changes. "Compare Out" is not offered.
class Select_ioout : public IoFunctionPicker {
  Q_OBJECT
 public:
  // `function`: the terminal's function now, checked when the dialog opens.
  explicit Select_ioout(QWidget* parent = nullptr, int function = 0);

  // The function given at construction until "확인" takes the checked one.
  int Selection() const { return m_selection; }

  // Control id of radio index r (there is no 1181).
  static int RadioId(int index) { return index < 7 ? 1174 + index : 1175 + index; }

 private:
  int m_selection;
};

}  // namespace velmora
