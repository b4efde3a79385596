#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QProgressBar;
class QPushButton;

namespace velmora {

// "Connect Dialog": port and baud rate, CONNECT with the bus scan of IDs 1-99, DISCONNECT, and
// BootLoader (opens the port for the link device's firmware download).
class CConnectDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CConnectDialog(QWidget* parent = nullptr);

  // Ports that lead the list: the demo simulator's and those named on the command line.
  static void SetLeadingPorts(const QStringList& ports);
  static QStringList LeadingPorts();
  // The demo simulator's port. Its number in the log lines is the trailing number of its name,
  // or 1 where that is missing or 0 (a pseudo-terminal is often /dev/pts/0), like a COM port.
  static void SetDemoPort(const QString& path);
  static int PortNumberOf(const QString& path);
  // The port list as shown: leading ports, then this machine's serial ports, without repeats.
  static QStringList PortList();
  // The same list with what the system tells of each port (USB IDs, maker, product, serial
  // number, stable name; Windows: the friendly name), shown beside the port; empty when nothing.
  struct PortEntry {
    QString path;
    QString description;
  };
  static QList<PortEntry> PortEntries();

  static const QStringList kBaudRates;
  // Baud rate of a baud list entry (counted from 0); the rate the user chose.
  static int BaudOfEntry(int index);

  void OnConnect();     // 1127
  void OnBootLoader();  // 1128
  void OnDisconnect();  // 1130

  bool Scanning() const { return m_scanning; }

  static constexpr int kMaxPortNameLength = 260;
  static constexpr int kMaxPorts = 100;

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void InitDialog();
  bool OpenPort(int baud);
  void RunScan();
  void RunLinkDeviceDownload();

  QComboBox* m_port;
  QComboBox* m_baud;
  QProgressBar* m_progress;
  QPushButton* m_connect;
  QPushButton* m_bootLoader;
  QPushButton* m_disconnect;
  bool m_scanning = false;
};

}  // namespace velmora
