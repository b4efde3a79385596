/*
 * Builds and drives the connection window. InitDialog runs at construction and at each show: it
 * refills the port list from the leading ports and the system's serial ports, and sets the buttons
 * from the session's Connected flag. CONNECT and BootLoader both open the port through OpenPort at
 * the chosen baud rate. CONNECT then runs the bus scan while the window keeps painting, and
 * BootLoader opens the download window. The leading ports and the demo port are static, shared by
 * every instance, and set before the dialog opens.
 */
#include "gui/connect/CConnectDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/app/AppSession.h"
#include "gui/common/Prompts.h"
#include "gui/common/WindowLanguage.h"
#include "gui/firmware/QubixBootLoader.h"
#include "core/drive/BusScan.h"
#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/link/DriveError.h"
#include "core/link/Link.h"
#include "core/platform/SerialPortList.h"
#include "gui/app/AppSession.h"

namespace velmora {

namespace {

// A function-local static, shared by every dialog and empty until SetLeadingPorts is called.
QStringList& Leading() {
  static QStringList ports;
  return ports;
}

// An index into kBaudRates, and also the fallback for an out-of-range entry.
constexpr int kDefaultBaudEntry = 4;  // "115200"

// The same words as the CLI's, in the window's language.
QString PortInitFailed() { return QString::fromUtf8(PortInitFailedText(UiLanguage())); }

}  // namespace

const QStringList CConnectDialog::kBaudRates = {
    QStringLiteral("9600"),   QStringLiteral("19200"),  QStringLiteral("38400"),
    QStringLiteral("57600"),  QStringLiteral("115200"), QStringLiteral("230400"),
    QStringLiteral("460800"), QStringLiteral("921600")};

int CConnectDialog::BaudOfEntry(int index) {
  // An index of -1 from a baud box with no current item, or any index past the end, gives 115200.
  if (index < 0 || index >= kBaudRates.size()) index = kDefaultBaudEntry;
  return kBaudRates[index].toInt();
}

void CConnectDialog::SetLeadingPorts(const QStringList& ports) { Leading() = ports; }
QStringList CConnectDialog::LeadingPorts() { return Leading(); }

namespace {
QString& DemoPort() {
  static QString path;
  return path;
}
}  // namespace

void CConnectDialog::SetDemoPort(const QString& path) { DemoPort() = path; }

int CConnectDialog::PortNumberOf(const QString& path) {
  const int number = PortNumberFromPath(path.toStdString());
  // Only the demo port is renumbered. A demo path whose number comes out 0 reports 1, while any
  // other path that gives 0 keeps 0.
  if (!DemoPort().isEmpty() && path == DemoPort() && number == 0) return 1;
  return number;
}

QList<CConnectDialog::PortEntry> CConnectDialog::PortEntries() {
  QList<PortEntry> entries;
  QStringList paths;
  // Leading ports come first, skipping empty names and repeats. They are not length-checked, but
  // they do count toward kMaxPorts in the loop below.
  for (const QString& port : Leading())
    if (!port.isEmpty() && !paths.contains(port)) {
      paths << port;
      entries.append({port, QString()});
    }
  for (const SerialPortInfo& port : ListSerialPortDetails()) {
    // The list stops at 100 paths, leading ones included. System ports with names over 260
    // characters, or already listed, are skipped.
    if (paths.size() >= kMaxPorts) break;
    const QString name = QString::fromLocal8Bit(port.path.c_str());
    if (name.size() <= kMaxPortNameLength && !paths.contains(name)) {
      paths << name;
      entries.append({name, QString::fromUtf8(DescribePort(port).c_str())});
    }
  }
  return entries;
}

QStringList CConnectDialog::PortList() {
  QStringList ports;
  for (const PortEntry& entry : PortEntries()) ports << entry.path;
  return ports;
}

CConnectDialog::CConnectDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("connectDialog"));
  setWindowTitle(QStringLiteral("Connect Dialog"));

  m_port = new QComboBox(this);
  m_port->setObjectName(QStringLiteral("combo1107"));
  m_port->setEditable(true);  // a device path can be typed
  m_port->setInsertPolicy(QComboBox::NoInsert);
  // Typed paths are held to the same length limit that PortEntries applies to system ports.
  m_port->lineEdit()->setMaxLength(kMaxPortNameLength);
  m_port->setMinimumWidth(200);
  // The list shows each port's description in a second column; the entry takes the path only.
  auto* portView = new QTreeView(m_port);
  portView->setHeaderHidden(true);
  portView->setRootIsDecorated(false);
  portView->setItemsExpandable(false);
  portView->setAllColumnsShowFocus(true);
  portView->setMinimumWidth(520);
  // The model has two columns, path and description. setModelColumn(0) makes the edit field and
  // currentText show only the path.
  m_port->setModel(new QStandardItemModel(0, 2, m_port));
  m_port->setView(portView);
  m_port->setModelColumn(0);
  m_baud = new QComboBox(this);
  m_baud->setObjectName(QStringLiteral("combo1108"));
  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("progress1142"));
  m_progress->setTextVisible(false);

  auto* group = new QGroupBox(QStringLiteral("Communication Setting"), this);
  auto* form = new QFormLayout(group);
  form->addRow(QStringLiteral("Port No."), m_port);
  form->addRow(QStringLiteral("Baudrate"), m_baud);
  form->addRow(m_progress);

  m_connect = new QPushButton(QStringLiteral("CONNECT"), this);
  m_connect->setObjectName(QStringLiteral("button1127"));
  m_bootLoader = new QPushButton(QStringLiteral("BootLoader"), this);
  m_bootLoader->setObjectName(QStringLiteral("button1128"));
  m_disconnect = new QPushButton(QStringLiteral("DISCONNECT"), this);
  m_disconnect->setObjectName(QStringLiteral("button1130"));
  // None of these buttons becomes the default when focused, so Enter does not start a connection.
  for (QPushButton* button : {m_connect, m_bootLoader, m_disconnect}) button->setAutoDefault(false);
  connect(m_connect, &QPushButton::clicked, this, &CConnectDialog::OnConnect);
  connect(m_bootLoader, &QPushButton::clicked, this, &CConnectDialog::OnBootLoader);
  connect(m_disconnect, &QPushButton::clicked, this, &CConnectDialog::OnDisconnect);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_connect);
  buttons->addWidget(m_bootLoader);
  buttons->addWidget(m_disconnect);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);
  // The lists are filled here once, and again by showEvent at each opening.
  InitDialog();
}

void CConnectDialog::showEvent(QShowEvent* event) {
  InitDialog();
  QDialog::showEvent(event);
}

// Runs at every opening: the lists are read anew and the buttons follow the connection.
void CConnectDialog::InitDialog() {
  // Clearing empties the model first, so repeated showings do not stack entries.
  m_port->clear();
  auto* model = static_cast<QStandardItemModel*>(m_port->model());
  for (const PortEntry& entry : PortEntries()) {
    auto* path = new QStandardItem(entry.path);
    auto* description = new QStandardItem(entry.description);
    path->setToolTip(entry.description);
    description->setToolTip(entry.description);
    model->appendRow({path, description});
  }
  if (auto* view = qobject_cast<QTreeView*>(m_port->view())) view->resizeColumnToContents(0);
  // The first port is selected, or none when no port is found, which leaves the path to be typed.
  m_port->setCurrentIndex(m_port->count() > 0 ? 0 : -1);
  m_baud->clear();
  m_baud->addItems(kBaudRates);
  m_baud->setCurrentIndex(kDefaultBaudEntry);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  // When connected, only DISCONNECT is enabled; otherwise only CONNECT and BootLoader are.
  const bool connected = Session().Connected == 1;
  m_connect->setEnabled(!connected);
  m_bootLoader->setEnabled(!connected);
  m_disconnect->setEnabled(connected);
}

bool CConnectDialog::OpenPort(int baud) {
  const QString path = m_port->currentText();
  Link& link = Session().DriveLink();
  // The port number reaches the link before the empty check, so a refused attempt still leaves it
  // set.
  link.SetPortNo(PortNumberOf(path));
  if (path.isEmpty()) {
    ShowNotice(this, PortInitFailed());
    return false;
  }
  LogConnect(link, baud);
  PortOpenReport report;
  // A result of 0 means the open failed, and report.failure may then carry the system's reason.
  if (Darvix_Connect(link, path.toLocal8Bit().toStdString(), baud, &report) == 0) {
    // The second line says why, so the user knows what to fix.
    ShowNotice(this, report.failure.empty()
                         ? PortInitFailed()
                         : PortInitFailed() + QLatin1Char('\n') +
                               QString::fromLocal8Bit(report.failure.c_str()));
    return false;
  }
  return true;
}

void CConnectDialog::OnConnect() {
  if (m_scanning) return;
  if (Session().Connected == 1) {
    ShowAppMessage(this, tr("이미 연결되어 있습니다."));
    return;
  }
  // The current drive is set to 1 before the port opens, even if opening then fails.
  Session().CurDrive = 1;
  if (!OpenPort(BaudOfEntry(m_baud->currentIndex()))) return;
  RunScan();
}

void CConnectDialog::RunScan() {
  m_scanning = true;
  BusScan scan(Session().DriveLink(), Session().DriveTable, Session());
  scan.SetLanguage(UiLanguage());
  // The callback gets each scanned ID, and the bar shows it directly against its 0-100 range.
  scan.Run([this](int id) {
    m_progress->setValue(id);
    m_progress->repaint();
    // Paint only: clicks and keys wait until the scan is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  // The flag is cleared before the result box opens, so reject and the buttons are live again
  // while that box runs its own event loop.
  m_scanning = false;
  const QString message = QString::fromStdString(scan.Message());
  // Errors go to the error box with no owner; every other message goes to the application box over
  // this dialog.
  if (scan.MessageIsError())
    ShowErrorMessage(message);
  else
    ShowAppMessage(this, message);
  // The dialog closes after either result.
  accept();
}

void CConnectDialog::OnBootLoader() {
  if (m_scanning) return;
  Session().CurDrive = 1;
  if (!OpenPort(BaudOfEntry(m_baud->currentIndex()))) return;
  // The port stays open for the download window, and this dialog closes when that window does.
  RunLinkDeviceDownload();
  accept();
}

// Modal, on the open port; the connect dialog closes after it.
void CConnectDialog::RunLinkDeviceDownload() {
  QubixBootLoader dialog(this);
  dialog.exec();
}

void CConnectDialog::OnDisconnect() {
  if (m_scanning) return;
  Session().DriveLink().Close();
  // Clearing these flags makes the next opening enable CONNECT again.
  Session().Connected = 0;
  Session().ReadDrive = 0;
  m_connect->setEnabled(true);
  accept();
}

void CConnectDialog::reject() {
  if (m_scanning) return;  // the scan ends the dialog itself
  QDialog::reject();
}

}  // namespace velmora
