#include "gui/io/Select_ioin.h"

#include "core/io/IoTables.h"

namespace velmora {

namespace {

// Labels by radio index; index r stands for input function r + 4, the last for "NONE".
constexpr const char* kLabels[kInputRadioCount] = {
    "CLEAR POS",   "PT A0",    "PT A1",       "PT A2",         "PT A3",    "PT A4",
    "PT A5",       "PT A6",    "PT A7",       "PT START",      "STOP",     "JOG +",
    "JOG -",       "Alarm Reset", "Servo On", "Pause",         "Origin Search", "Teaching",
    "E-Stop",      "JPT IN 0", "JPT IN 1",    "JPT IN 2",      "JPT Start", "User IN 0",
    "User IN 1",   "User IN 2", "User IN 3",  "User IN 4",     "User IN 5", "NONE"};

// Grid column of each index: position inputs with NONE, motion inputs, jump and user inputs.
int ColumnOf(int index) {
  if (index <= 8 || index == kInputRadioCount - 1) return 0;
  return index <= 18 ? 1 : 2;
}

int RadioId(int index) { return Select_ioin::kFirstRadioId + index; }

constexpr IoPickerKind kInputPicker{"selectIoin", "I/O Input Select", kLabels, kInputRadioCount,
                                    RadioId, ColumnOf};

}  // namespace

Select_ioin::Select_ioin(QWidget* parent, int function)
    : IoFunctionPicker(kInputPicker, InputRadioFor(function),
                       [this](int index) { m_selection = InputFunctionForRadio(index); }, parent),
      m_selection(function) {}

}  // namespace velmora
