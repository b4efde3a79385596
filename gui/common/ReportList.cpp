/*
 * Sets up the report-style parameter lists and their in-place editing. SetUpReportList caps the
 * font, fixes selection, header and row sizes, and then rebuilds the columns and empty rows.
 * SetCellText and CellText create or read a cell's item on demand, so a cell that was never
 * written reads as an empty string. PlaceCellEditor lays a line edit owned by the dialog over one
 * cell, using the list's geometry. MakeButton builds the buttons beside these lists.
 */
#include "gui/common/ReportList.h"

#include <algorithm>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace velmora {

namespace {
// This is an upper bound only; a smaller font is kept as it is.
constexpr qreal kListPointSize = 8.0;
}

void SetUpReportList(QTableWidget* list, std::initializer_list<ReportColumn> columns, int rows,
                     int rowHeight) {
  // The fixed column widths were made for an 8-point dialog font; a larger desktop font would
  // cut values such as -134217727 short.
  QFont font = list->font();
  // The font is only ever shrunk; a font at or under 8 points is left alone.
  if (font.pointSizeF() > kListPointSize) {
    font.setPointSizeF(kListPointSize);
    list->setFont(font);
  }
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setShowGrid(true);
  list->setWordWrap(false);
  list->verticalHeader()->hide();
  list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list->verticalHeader()->setMinimumSectionSize(rowHeight);
  list->verticalHeader()->setDefaultSectionSize(rowHeight);
  list->horizontalHeader()->setHighlightSections(false);
  list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list->horizontalHeader()->setStretchLastSection(false);
  // The style's minimum follows its font (40 px on Windows) and would widen a 38 px column.
  if (columns.size() > 0)
    list->horizontalHeader()->setMinimumSectionSize(
        std::min_element(columns.begin(), columns.end(),
                         [](const ReportColumn& a, const ReportColumn& b) {
                           // The smallest width of all columns becomes the header minimum. For
                           // example, widths 38, 60 and 90 give 38, so no column is widened past
                           // its set width.
                           return a.width < b.width;
                         })->width);

  // clear() drops header items and cell items alike, so a repeated call starts from nothing. The
  // rows go to 0 before the column count changes.
  list->clear();
  list->setRowCount(0);
  list->setColumnCount(static_cast<int>(columns.size()));
  int c = 0;
  for (const ReportColumn& column : columns) {
    list->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(column.title)));
    list->setColumnWidth(c, column.width);
    ++c;
  }
  // Rows are added after the columns exist, and they hold no items until SetCellText writes one.
  list->setRowCount(rows);
}

void SetCellText(QTableWidget* list, int row, int column, const QString& text) {
  QTableWidgetItem* item = list->item(row, column);
  // Items are created only when first written, left-aligned like the headers. A cell that already
  // has an item keeps it, and only its text changes.
  if (!item) {
    item = new QTableWidgetItem;
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->setItem(row, column, item);
  }
  item->setText(text);
}

QString CellText(const QTableWidget* list, int row, int column) {
  const QTableWidgetItem* item = list->item(row, column);
  // An unwritten cell reads as an empty string instead of failing.
  return item ? item->text() : QString();
}

void PlaceCellEditor(QLineEdit* editor, QTableWidget* list, int row, int column) {
  const QRect cell = list->visualRect(list->model()->index(row, column));
  const QWidget* dialog = editor->parentWidget();
  // visualRect is in viewport coordinates, and the editor is a child of the dialog, so the
  // position is mapped into the dialog's coordinates.
  const QPoint topLeft = list->viewport()->mapTo(dialog, cell.topLeft());
  editor->setFont(list->font());
  editor->setGeometry(QRect(topLeft, cell.size()));
  editor->setText(CellText(list, row, column));
  editor->show();
  // raise() keeps the editor above its siblings, so the list does not cover it.
  editor->raise();
  editor->setFocus();
}

QPushButton* MakeButton(QWidget* parent, int id, const char* text) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(QStringLiteral("button%1").arg(id));
  // The button is neither auto-default nor default, so Enter in a cell editor does not click it.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace velmora
