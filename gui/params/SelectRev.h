#pragma once

#include <QDialog>

class QButtonGroup;

namespace velmora {

// "Select Revolution": the pulses per revolution (parameter 0) as one of sixteen radio
// buttons. Only its OK button makes a choice; the close box, Escape and Enter close it without.
class SelectRev : public QDialog {
  Q_OBJECT
 public:
  explicit SelectRev(QWidget* parent = nullptr);

  // The chosen ResolutionTable index, or -1 when the window closed without a choice.
  int Choice() const { return m_choice; }
  QButtonGroup* Group() const { return m_group; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnOk();

  QButtonGroup* m_group;
  int m_choice = -1;
};

}  // namespace velmora
