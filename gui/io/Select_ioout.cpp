#include "gui/io/Select_ioout.h"

#include "core/io/IoTables.h"

namespace velmora {

namespace {

// Labels by radio index, spelt exactly as users know them ("TEMP_OUT0", "PT OUR2"); index r
// stands for output function r + 2, the last for "NONE".
constexpr const char* kLabels[kOutputRadioCount] = {
    "Inposition", "Alarm",     "Moving",    "Acc/Dec",   "PT ACK",    "PT END",
    "AlarmBlink", "Org Search OK", "Servo Ready", "TEMP_OUT0", "PT OUT0", "PT OUT1",
    "PT OUR2",    "USER OUT0", "USER OUT1", "USER OUT2", "USER OUT3", "USER OUT4",
    "USER OUT5",  "USER OUT6", "USER OUT7", "USER OUT8", "NONE"};

// Grid column of each index: drive states, search and table outputs with NONE, user outputs.
int ColumnOf(int index) {
  if (index <= 6) return 0;
  return index <= 12 || index == kOutputRadioCount - 1 ? 1 : 2;
}

constexpr IoPickerKind kOutputPicker{"selectIoout",     "I/O Output Select",  kLabels,
                                     kOutputRadioCount, Select_ioout::RadioId, ColumnOf};

}  // namespace

Select_ioout::Select_ioout(QWidget* parent, int function)
    : IoFunctionPicker(kOutputPicker, OutputRadioFor(function),
                       [this](int index) { m_selection = OutputFunctionForRadio(index); }, parent),
      m_selection(function) {}

}  // namespace velmora
