#pragma once

#include "gui/io/IoFunctionPicker.h"

namespace velmora {

// "I/O Input Select": picks the function of one input terminal from 30 radio buttons
// (1152 ... 1181). It trades the function with its caller through InputSelection: read when the
// dialog opens, written only by "확인". The fixed functions 1 ... 3 are not offered.
class Select_ioin : public IoFunctionPicker {
  Q_OBJECT
 public:
  explicit Select_ioin(QWidget* parent = nullptr);

  static constexpr int kFirstRadioId = 1152;
};

}  // namespace velmora
