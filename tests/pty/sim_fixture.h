#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "sim/SimBus.h"
#include "core/drive/DriveState.h"
#include "core/link/Link.h"
#include "tests/common/OpsOut.h"

namespace velmora::sim::testing {

// A simulator on a pseudo-terminal with the test's own link opened on its slave side.
class SimFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    // The port goes before the simulator behind it.
    link.Close();
    m_bus.reset();
  }

  void Open(SimOptions options = {}) {
    m_bus = std::make_unique<SimBus>(std::move(options));
    std::string error;
    ASSERT_TRUE(m_bus->Start(&error)) << error;
    ASSERT_EQ(link.Open(m_bus->SlavePath(), 115200), 1);
  }
  void OpenManual(SimOptions options = {}) {
    options.manualClock = true;
    Open(std::move(options));
  }

  // Status byte of the last reply frame (the byte after the length).
  int LastStatus() const { return link.LastFrame().raw[5]; }

  // Waits given as time-outs shrink to a few milliseconds where a time-out is the expected end.
  void ShortWaits() { link.SetWaitUnitMilliseconds(0.05); }
  void NormalWaits() { link.SetWaitUnitMilliseconds(kProtocolWaitUnitMilliseconds); }

  // Short waits end before a loaded machine's simulator has read the request: tests that count
  // requests after a time-out wait until that many have arrived (or 5 s have passed).
  std::size_t WaitForRequests(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_bus->Requests().size() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_bus->Requests().size();
  }

  SimBus& Bus() { return *m_bus; }
  SimDriveState DriveOf(int id) { return *m_bus->Drive(id); }

  Link link;

 private:
  std::unique_ptr<SimBus> m_bus;
};

}  // namespace velmora::sim::testing
