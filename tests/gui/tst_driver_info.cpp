// The driver info list: columns, one row per present drive in ID order, exact cell texts.

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "tests/gui/GuiTestSupport.h"
#include "gui/connect/DrvInfo.h"

using namespace velmora;

class DriverInfoTest : public QObject {
  Q_OBJECT

 private slots:
  // DriveTable entries would otherwise carry over from one test to the next.
  void init() { ResetAllStores(); }

  void emptyTableShowsColumnsOnly() {
    DrvInfo dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Driver Info"));
    QTableWidget* list = dialog.List();
    QCOMPARE(list->rowCount(), 0);
    QCOMPARE(Headers(*list), QStringList({"ID", "DRIVER", "VERSION", "MOTOR"}));
    // The column widths are fixed in pixels: 50 for ID and 120 for each of the other three.
    QCOMPARE(QList<int>({list->columnWidth(0), list->columnWidth(1), list->columnWidth(2),
                         list->columnWidth(3)}),
             QList<int>({50, 120, 120, 120}));
    QCOMPARE(dialog.findChild<QPushButton*>("button1127")->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.findChild<QPushButton*>("button1128")->text(),
             QStringLiteral("FirmWare Update"));
  }

  void rowsInIdOrderWithExactTexts() {
    // Filled out of order, with a drive of type 0 (absent) in between.
    Set(42, 1, 1, 2, 3, 19);
    // The arguments are id, type, main version, two sub versions and motor, so this drive's
    // version cell reads "Ver2.0.5" and motor 10 reads "60A-4A".
    Set(7, 1, 2, 0, 5, 10);
    // Type 0 means the drive is absent, so these five Set calls produce only four rows.
    Set(20, 0, 9, 9, 9, 4);
    Set(3, 1, 0, 0, 0, 0);
    Set(99, 2, 1, 0, 0, 25);  // a type and a motor code this tool does not know

    DrvInfo dialog;
    QTableWidget* list = dialog.List();
    QCOMPARE(list->rowCount(), 4);
    // Type 1 shows as "V_DRIVE-C" and the unknown type 2 shows as its number. Motors 19, 0 and 25
    // leave the cell empty. Rows come in ascending ID order whatever the order of filling.
    const QStringList expected[] = {{"3", "V_DRIVE-C", "Ver0.0.0", ""},
                                    {"7", "V_DRIVE-C", "Ver2.0.5", "60A-4A"},
                                    {"42", "V_DRIVE-C", "Ver1.2.3", ""},
                                    {"99", "2", "Ver1.0.0", ""}};
    for (int row = 0; row < 4; ++row) {
      QStringList cells;
      for (int c = 0; c < 4; ++c) cells << list->item(row, c)->text();
      QCOMPARE(cells, expected[row]);
    }
    // Only the horizontal alignment bits are compared.
    QCOMPARE(list->item(0, 2)->textAlignment() & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
    QCOMPARE(list->rowHeight(0), 19);

    dialog.show();
    dialog.findChild<QPushButton*>("button1127")->click();
    QVERIFY(!dialog.isVisible());
  }

 private:
  // Writes straight into the session's DriveTable, with the last field of the record set to 0.
  static void Set(int id, int type, int mainVer, int sub1, int sub2, int motor) {
    Session().DriveTable[id] = DriveRecord{type, mainVer, sub1, sub2, motor, 0};
  }
  static QStringList Headers(const QTableWidget& list) {
    QStringList headers;
    for (int c = 0; c < list.columnCount(); ++c) headers << list.horizontalHeaderItem(c)->text();
    return headers;
  }
};

QTEST_MAIN(DriverInfoTest)
#include "tst_driver_info.moc"
