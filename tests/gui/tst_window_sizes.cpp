// Every top-level window of the application against a 1366 x 768 screen less a taskbar: its
// smallest size and the size it opens at fit, and every control lies inside it, so nothing is
// out of reach. The pattern table is not held above the main window.

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QWindow>
#include <functional>

#include "gui/app/AppSession.h"
#include "gui/app/CAboutDlg.h"
#include "gui/app/CCommandViewDlg.h"
#include "gui/app/CCrccal.h"
#include "gui/app/CMainFrame.h"
#include "gui/app/CVelmoraView.h"
#include "gui/connect/CConnectDialog.h"
#include "gui/connect/DrvInfo.h"
#include "gui/firmware/DriverBoot.h"
#include "gui/firmware/QubixBootLoader.h"
#include "gui/fleet/FleetDialog.h"
#include "gui/io/IOParaRead.h"
#include "gui/io/IOSetDialog.h"
#include "gui/io/Select_ioin.h"
#include "gui/io/Select_ioout.h"
#include "gui/motion/LinearTest.h"
#include "gui/motion/LivePlot.h"
#include "gui/motion/MoveTest.h"
#include "gui/motion/TeachingPos.h"
#include "gui/params/DarvixParaList.h"
#include "gui/params/MotorParaList.h"
#include "gui/params/MotorParaRead.h"
#include "gui/params/ParaRead.h"
#include "gui/params/SelectRev.h"
#include "gui/common/Prompts.h"
#include "gui/table/PosTableRead.h"
#include "gui/table/SeqSet.h"
#include "tests/gui/ParamsTestSupport.h"

using namespace velmora;

namespace {

// 1366 x 768 less a 40-pixel taskbar.
const QSize kScreen(1366, 728);

// True only when both dimensions are within kScreen, with equality counting as a fit; for example,
// 1366 x 729 fails on height alone.
bool Fits(QSize size) { return size.width() <= kScreen.width() && size.height() <= kScreen.height(); }

// Formats a size as "W x H" for failure messages; for example, QSize(1400, 700) gives "1400 x
// 700".
QString Text(QSize size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()); }

using Factory = std::function<QWidget*(QWidget* parent)>;

}  // namespace

// Registering Factory as a metatype is what lets QTest::addColumn<Factory> carry constructors as
// row data.
Q_DECLARE_METATYPE(Factory)

class WindowSizesTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every row. It starts a simulated bus with drives 1 and 3, then points every drive
  // selection in the session at drive 1, so a window that reads a drive while it is built finds
  // one on the bus.
  void init() {
    m_bus = test::ConnectBus({1, 3});
    QVERIFY(m_bus);
    Session().TestDrive = Session().SeqDrive = Session().ParamDrive = Session().IoDrive =
        Session().ReadDrive = Session().PosTable.readDrive = 1;
  }
  // The link is closed before the simulator it talks to is destroyed. The stores are then reset so
  // one row's state cannot change the size of the next row's window.
  void cleanup() {
    Session().DriveLink().Close();
    m_bus.reset();
    ResetAllStores();
  }

  // One row per top-level window. Each factory is handed the view as parent, except the main
  // window, which ignores it and is built without one.
  void everyWindowFitsTheScreen_data() {
    QTest::addColumn<Factory>("make");
    const auto add = [](const char* name, Factory make) { QTest::newRow(name) << make; };
    add("main window", [](QWidget*) { return new CMainFrame; });
    add("connect", [](QWidget* p) { return new CConnectDialog(p); });
    add("driver info", [](QWidget* p) { return new DrvInfo(p); });
    // Start is called before measuring, so the list is sized as the user first sees it, with its
    // rows filled.
    add("parameters", [](QWidget* p) {
      auto* list = new DarvixParaList(p);
      list->Start();
      return list;
    });
    add("parameter read", [](QWidget* p) { return new ParaRead(p, Session().ReadDrive); });
    add("select revolution", [](QWidget* p) { return new SelectRev(p); });
    add("motor parameters", [](QWidget* p) { return new MotorParaList(p); });
    add("motor parameter read", [](QWidget* p) { return new MotorParaRead(p, MotorParamSweep::Mode::Read); });
    add("I/O setting", [](QWidget* p) { return new IOSetDialog(p); });
    add("I/O read", [](QWidget* p) { return new IOParaRead(p); });
    add("input functions", [](QWidget* p) { return new Select_ioin(p); });
    add("output functions", [](QWidget* p) { return new Select_ioout(p); });
    add("moving test", [](QWidget* p) { return new MoveTest(p); });
    add("live plot", [](QWidget* p) { return new LivePlot(1, p); });
    add("two-axis test", [](QWidget* p) { return new LinearTest(p); });
    add("pattern table", [](QWidget* p) { return new SeqSet(p); });
    add("table read", [](QWidget* p) {
      return new PosTableRead(p, Session().PosTable.readDrive, PosTableTransfer::Mode::Read, Session().PosTable);
    });
    add("teaching", [](QWidget* p) { return new TeachingPos(p); });
    add("command view", [](QWidget* p) { return new CCommandViewDlg(p); });
    add("CRC calculator", [](QWidget* p) { return new CCrccal(p); });
    add("about", [](QWidget* p) { return new CAboutDlg(p); });
    add("drive firmware", [](QWidget* p) { return new DriverBoot(p); });
    add("link firmware", [](QWidget* p) { return new QubixBootLoader(p); });
    add("backup", [](QWidget* p) { return new FleetDialog(p); });
  }
  void everyWindowFitsTheScreen() {
    QFETCH(Factory, make);
    PromptRecorder prompts;
    CVelmoraView view;
    // The view is the parent, so each dialog is created as the application would create it, then
    // measured alone.
    QWidget* window = make(&view);
    // Without this, closing could delete the window, and the explicit delete at the end would free
    // it a second time.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Delivers pending layout and resize events so the sizes read below are the settled ones, not
    // those before the first layout pass.
    QCoreApplication::processEvents();

    // The smallest size is the larger of the set minimum and, only when a layout exists, its
    // minimum hint; for example, a minimum of 400 x 300 and a hint of 500 x 250 give 500 x 300.
    const QSize smallest = window->minimumSize().expandedTo(
        window->layout() ? window->minimumSizeHint() : QSize());
    QVERIFY2(Fits(smallest), qPrintable(Text(smallest)));
    // frameGeometry includes the title bar and borders, so this is the space the window really
    // takes when it opens.
    QVERIFY2(Fits(window->frameGeometry().size()), qPrintable(Text(window->frameGeometry().size())));
    // Every control lies inside the window, where the user can reach it.
    for (QWidget* child : window->findChildren<QWidget*>()) {
      // Skips hidden controls, separate windows and children of a nested window, since only
      // controls drawn in this window's own area are checked.
      if (!child->isVisible() || child->isWindow() || child->window() != window) continue;
      // Parts owned directly by a scroll area are skipped, because the area itself is still
      // checked and its content may be scrolled into view.
      if (!child->parentWidget() || child->parentWidget()->inherits("QAbstractScrollArea")) continue;
      // Maps the child's origin into window coordinates and pairs it with the child's size, so
      // containment is tested in one coordinate frame.
      const QRect at(child->mapTo(window, QPoint(0, 0)), child->size());
      // The message names the class, object name, position and both sizes, so a failing row shows
      // which control is out of reach and by how much.
      QVERIFY2(window->rect().contains(at),
               qPrintable(QStringLiteral("%1 %2 at %3,%4 %5 outside %6")
                              .arg(QString::fromLatin1(child->metaObject()->className()),
                                   child->objectName())
                              .arg(at.x())
                              .arg(at.y())
                              .arg(Text(at.size()), Text(window->size()))));
    }
    window->hide();
    delete window;
  }

  // The pattern table is a window of its own, modeless, not held above the main window.
  void patternTableIsNotHeldAboveTheMainWindow() {
    // The main frame is shown first so the table has a shown window it could have been made
    // transient for.
    CMainFrame frame;
    frame.show();
    // The table is parented to the main frame's view, the same parent it would have in the
    // application.
    auto* table = new SeqSet(frame.View());
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table));
    QVERIFY(!table->isModal());
    QVERIFY(!(table->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(table->windowHandle());
    // A transient parent would keep the table above the main window; a null one lets the main
    // window be raised over it.
    QCOMPARE(table->windowHandle()->transientParent(), nullptr);
    table->close();
  }

 private:
  // Owns the simulated bus for one row; cleanup resets it only after the session's link to it is
  // closed.
  std::unique_ptr<sim::SimBus> m_bus;
};

// Expands to a main that creates the QApplication the widgets need and runs every slot of the test
// class.
QTEST_MAIN(WindowSizesTest)
#include "tst_window_sizes.moc"
