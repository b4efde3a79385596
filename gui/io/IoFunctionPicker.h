#pragma once

#include <QDialog>
#include <functional>

class QButtonGroup;

namespace velmora {

// What tells one terminal-function picker from the other: its names, the label and control id
// of each radio index, and the grid column each index stands in.
struct IoPickerKind {
  const char* objectName;
  const char* title;
  const char* const* labels;
  int count;
  int (*radioId)(int index);
  int (*columnOf)(int index);
};

// The "I/O ... Select" dialog: one radio button per function in three columns, "확인" and
// "취소". It opens with `checkedIndex` chosen; only "확인" hands the chosen index to `take`.
class IoFunctionPicker : public QDialog {
  Q_OBJECT
 public:
  IoFunctionPicker(const IoPickerKind& kind, int checkedIndex, std::function<void(int)> take,
                   QWidget* parent);

  int CheckedIndex() const;
  void OnOk();

 private:
  QButtonGroup* m_group;
  std::function<void(int)> m_take;
};

}  // namespace velmora
