#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "gui/connect/CConnectDialog.h"
#include "gui/params/DarvixParaList.h"

namespace velmora {

class CCommandViewDlg;
class LivePlot;

// The main window's client area: the background picture with the version text, and the
// target of every task command. Each command checks its guard, copies the task's drive
// selection into ReadDrive and opens the task's window.
class CVelmoraView : public QWidget {
  Q_OBJECT
 public:
  explicit CVelmoraView(QWidget* parent = nullptr);
  ~CVelmoraView() override;

  // Commands (menu and toolbar).
  void OnConnect();           // 32772
  void OnDriverInfo();        // 32779
  void OnParameters();        // 32780
  void OnIoSetting();         // 32781
  void OnMovingTest();        // 32782
  void OnPatternTable();      // 32783
  void OnCommandView();       // 32791 (toggle)
  void OnMotorParameters();   // 32793
  void OnShowMotion();        // 32798
  void OnLinearTest();        // 32800
  void OnCrcCalculator();     // 32802
  void OnLivePlot();          // 32810: the live plot of the moving test's drive
  // Opens the one live plot window, or brings it up; a drive above 0 is shown in it.
  LivePlot* OpenLivePlot(int drive);
  LivePlot* LivePlotWindow() const;
  void OnFleet();             // 32803: backup, restore and diff of the drives

  // Update rule of 32793: connected, exactly one drive present among 1-99, and it is ID 1.
  static bool MotorParametersEnabled();

  CConnectDialog& ConnectDialog() { return m_connectDialog; }
  DarvixParaList& ParaListDialog() { return m_paraList; }
  CCommandViewDlg* CommandView() const { return m_commandView; }
  bool CommandViewOpen() const { return m_commandViewOpen; }
  bool MovingTestOpen() const { return m_movingTestOpen; }
  bool PatternTableOpen() const { return m_patternTableOpen; }
  // Cleared by the moving-test and pattern-table windows when they go away.
  void SetMovingTestOpen(bool open) { m_movingTestOpen = open; }
  void SetPatternTableOpen(bool open) { m_patternTableOpen = open; }

  static const QString kVersionText;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void CloseCommandView();
  // ParaRead of ReadDrive before a motion window opens; false when it did not read all.
  bool ReadForWindow();

  QPixmap m_background;
  CConnectDialog m_connectDialog;
  DarvixParaList m_paraList;
  CCommandViewDlg* m_commandView = nullptr;
  bool m_commandViewOpen = false;
  bool m_movingTestOpen = false;
  bool m_patternTableOpen = false;
  QPointer<LivePlot> m_livePlot;
};

}  // namespace velmora
