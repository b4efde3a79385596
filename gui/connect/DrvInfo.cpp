/*
 * Shows the drives found by the last bus scan in a read-only four-column list, and offers the
 * driver firmware update window. Fill runs once, from the constructor. It sizes the list with
 * CountPresentDrives and walks IDs 1 to 99 of the session's drive table, writing one row for each
 * entry whose driveType is not 0.
 */
#include "gui/connect/DrvInfo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/drive/DriveState.h"
#include "gui/app/AppSession.h"
#include "gui/firmware/DriverBoot.h"

namespace velmora {

namespace {
// The row height in pixels, also used as the minimum size for rows and for columns.
constexpr int kRowHeight = 19;
}

DrvInfo::DrvInfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("drvInfo"));
  setWindowTitle(QStringLiteral("Driver Info"));

  m_list = new QTableWidget(this);
  m_list->setObjectName(QStringLiteral("list1139"));
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setShowGrid(true);
  m_list->verticalHeader()->hide();
  m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The style's minimums follow its font and would make rows and columns larger than drawn.
  m_list->verticalHeader()->setMinimumSectionSize(kRowHeight);
  m_list->verticalHeader()->setDefaultSectionSize(kRowHeight);
  // The column minimum reuses the row height; the narrowest column here is 50, so none is
  // affected.
  m_list->horizontalHeader()->setMinimumSectionSize(kRowHeight);
  m_list->horizontalHeader()->setHighlightSections(false);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("button1127"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* firmware = new QPushButton(QStringLiteral("FirmWare Update"), this);
  firmware->setObjectName(QStringLiteral("button1128"));
  firmware->setAutoDefault(false);
  connect(firmware, &QPushButton::clicked, this, &DrvInfo::OnFirmwareUpdate);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(firmware);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(buttons);
  resize(450, 300);
  Fill();
}

QString DrvInfo::DriverText(int driveType) {
  // Only type 1 has a label; for example, type 7 shows as "7".
  if (driveType == 1) return QString::fromLatin1(kDriveTypeLabel);
  return QString::number(driveType);  // a type this tool does not know: its code
}

void DrvInfo::Fill() {
  // Each column's alignment is used for both its header and its cells.
  const struct {
    const char* title;
    int width;
    Qt::Alignment alignment;
  } columns[] = {{"ID", 50, Qt::AlignLeft},
                 {"DRIVER", 120, Qt::AlignLeft},
                 {"VERSION", 120, Qt::AlignHCenter},
                 {"MOTOR", 120, Qt::AlignHCenter}};
  // clear() drops all earlier items, headers included, before the columns are set again.
  m_list->clear();
  m_list->setColumnCount(4);
  for (int c = 0; c < 4; ++c) {
    auto* header = new QTableWidgetItem(QString::fromLatin1(columns[c].title));
    header->setTextAlignment(columns[c].alignment | Qt::AlignVCenter);
    m_list->setHorizontalHeaderItem(c, header);
    m_list->setColumnWidth(c, columns[c].width);
  }
  // The row count comes from CountPresentDrives, and the loop below writes one row per entry in
  // 1-99 with a nonzero driveType.
  m_list->setRowCount(CountPresentDrives(Session().DriveTable));
  int row = 0;
  // ID 0 is never listed; the table is indexed directly by drive ID.
  for (int id = 1; id <= 99; ++id) {
    const DriveRecord& record = Session().DriveTable[id];
    if (record.driveType == 0) continue;
    const QString cells[4] = {
        QString::number(id), DriverText(record.driveType),
        QString::asprintf("Ver%d.%d.%d", record.mainVer, record.subVer1, record.subVer2),
        QString::fromLatin1(MotorName(record.motor))};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setTextAlignment(columns[c].alignment | Qt::AlignVCenter);
      m_list->setItem(row, c, item);
    }
    // The row advances only for listed drives, so the rows stay packed in ID order.
    ++row;
  }
}

// The list is not refreshed afterwards.
void DrvInfo::OnFirmwareUpdate() {
  DriverBoot dialog(this);
  // Modal; it returns when the update window closes.
  dialog.exec();
}

}  // namespace velmora
