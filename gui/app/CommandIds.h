#pragma once

namespace velmora {

// Command numbers of the menu and toolbar; actions carry them as object names "cmd<number>".
enum CommandId : int {
  kCmdConnect = 32772,
  kCmdDriverInfo = 32779,
  kCmdParameters = 32780,
  kCmdIoSetting = 32781,
  kCmdMovingTest = 32782,
  kCmdPatternTable = 32783,
  kCmdCommandView = 32791,
  kCmdMotorParameters = 32793,
  kCmdShowMotion = 32798,
  kCmdLinearTest = 32800,
  kCmdCrcCalculator = 32802,
  kCmdLivePlot = 32810,
  kCmdFleet = 32803,
  kCmdAbout = 57664,
  kCmdExit = 57665,
  kCmdCustomize = 126,
  kCmdToolbarList = 59392,
  kCmdStatusBar = 59393,
};

}  // namespace velmora
