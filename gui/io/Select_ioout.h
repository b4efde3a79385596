#pragma once

#include "gui/io/IoFunctionPicker.h"

namespace velmora {

// "I/O Output Select": picks the function of one output terminal from 23 radio buttons
// (1174 ... 1180 and 1182 ... 1197). It trades the function with its caller through
// OutputSelection: read when the dialog opens, written only by "확인". "Compare Out" is not
// offered.
class Select_ioout : public IoFunctionPicker {
  Q_OBJECT
 public:
  explicit Select_ioout(QWidget* parent = nullptr);

  // Control id of radio index r (there is no 1181).
  static int RadioId(int index) { return index < 7 ? 1174 + index : 1175 + index; }
};

}  // namespace velmora
