#pragma once

// Shared pieces of the parameter dialog tests: a connected in-process bus and list helpers.

#include <QApplication>
#include <QTableWidget>
#include <QTimer>
#include <functional>

#include "tests/gui/GuiTestSupport.h"
#include "core/drive/DriveOps.h"
#include "core/params/DriveSettings.h"
#include "core/params/MotorParameters.h"
#include "gui/app/AppSession.h"

namespace velmora::test {

// Drives `ids` on a simulated bus behind an open port, found by a scan.
inline std::unique_ptr<sim::SimBus> ConnectBus(std::vector<int> ids) {
  ResetAllStores();
  auto bus = StartBus(ids);
  if (!bus || Session().DriveLink().Open(bus->SlavePath(), 115200) != 1) return nullptr;
  for (int id : ids) Session().DriveTable[id].driveType = 1;
  Session().Connected = 1;
  return bus;
}

inline void DoubleClickCell(QTableWidget* list, int row, int column) {
  list->scrollToItem(list->item(row, column));
  const QRect cell = list->visualItemRect(list->item(row, column));
  // A double-click starts with a click: the view acts only on the index that was pressed.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
}

inline QStringList RowTexts(const QTableWidget* list, int row) {
  QStringList texts;
  for (int c = 0; c < list->columnCount(); ++c)
    texts << (list->item(row, c) ? list->item(row, c)->text() : QString());
  return texts;
}

inline QStringList Headers(const QTableWidget* list) {
  QStringList headers;
  for (int c = 0; c < list->columnCount(); ++c) headers << list->horizontalHeaderItem(c)->text();
  return headers;
}

inline QList<int> Widths(const QTableWidget* list) {
  QList<int> widths;
  for (int c = 0; c < list->columnCount(); ++c) widths << list->columnWidth(c);
  return widths;
}

// Runs `action` once on the modal window of class T as soon as it is the active modal widget
// (modal loops cannot be driven from the test body). The watch ends itself once it has acted; a
// test that expects the window never to come deletes the returned timer.
template <typename T>
QTimer* WhenModal(std::function<void(T*)> action) {
  auto* poll = new QTimer;
  poll->setInterval(1);
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    if (T* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      action(window);
    }
  });
  poll->start();
  return poll;
}

// Requests of one command code, in order.
inline std::vector<sim::SimRequest> RequestsOf(const sim::SimBus& bus, int command) {
  std::vector<sim::SimRequest> found;
  for (const sim::SimRequest& request : bus.Requests())
    if (request.command == command) found.push_back(request);
  return found;
}

}  // namespace velmora::test
