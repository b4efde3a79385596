#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "sim/SimBus.h"
#include "core/drive/DriveState.h"
#include "core/link/Link.h"

namespace velmora::sim::testing {

// A simulator on a pseudo-terminal with the tool's link opened on its slave side.
class SimFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLinkState();
    ResetDriveState();
    m_waitUnit = WaitUnitMilliseconds();
  }
  void TearDown() override {
    CloseCommPort();
    m_bus.reset();
    SetWaitUnitMilliseconds(m_waitUnit);
    ResetLinkState();
    ResetDriveState();
  }

  void Open(SimOptions options = {}) {
    m_bus = std::make_unique<SimBus>(std::move(options));
    std::string error;
    ASSERT_TRUE(m_bus->Start(&error)) << error;
    ASSERT_EQ(OpenCommPort(m_bus->SlavePath(), 115200), 1);
  }
  void OpenManual(SimOptions options = {}) {
    options.manualClock = true;
    Open(std::move(options));
  }

  // Status byte of the last reply frame (the byte after the length).
  static int LastStatus() { return LastFrame().raw[5]; }

  // Waits given as time-outs shrink to a few milliseconds where a time-out is the expected end.
  static void ShortWaits() { SetWaitUnitMilliseconds(0.05); }
  void NormalWaits() const { SetWaitUnitMilliseconds(m_waitUnit); }

  SimBus& Bus() { return *m_bus; }
  SimDriveState DriveOf(int id) { return *m_bus->Drive(id); }

 private:
  std::unique_ptr<SimBus> m_bus;
  double m_waitUnit = 2;
};

}  // namespace velmora::sim::testing
