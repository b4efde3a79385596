#pragma once

#include <QString>
#include <initializer_list>

class QLineEdit;
class QPushButton;
class QWidget;
class QTableWidget;

namespace velmora {

// Helpers shared by the parameter lists: a report-style list (grid lines, full-row selection,
// left-aligned columns of fixed widths, no built-in editing) and the in-place cell editor laid
// over one of its cells.

struct ReportColumn {
  const char* title;
  int width;
};

// Removes every row, sets the columns and adds `rows` empty rows of `rowHeight` pixels.
void SetUpReportList(QTableWidget* list, std::initializer_list<ReportColumn> columns, int rows,
                     int rowHeight);
void SetCellText(QTableWidget* list, int row, int column, const QString& text);
QString CellText(const QTableWidget* list, int row, int column);
// Puts `editor` (a child of the dialog) over the cell, with the cell's text, shown and focused.
void PlaceCellEditor(QLineEdit* editor, QTableWidget* list, int row, int column);
// A button named after its control id ("button1023") that Enter never presses.
QPushButton* MakeButton(QWidget* parent, int id, const char* text);

}  // namespace velmora
