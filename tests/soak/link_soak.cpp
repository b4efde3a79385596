// Soak: 100,000 drive operations against the in-process simulator with 1 % of its replies
// dropped and 1 % damaged (seeded), inside a job retry scope. Every good result must hold what
// the simulated drive holds; a failure may happen, wrong data never. Waits are short so the
// run stays quick; the late-reply guard shortens with them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "core/drive/DriveOps.h"
#include "core/link/Link.h"
#include "tests/pty/sim_fixture.h"

namespace velmora::sim::testing {
namespace {

constexpr int kOperations = 100000;
constexpr int kItems = 8;
// Parameters whose limits are 1 to 9999 on the simulated drive: any value there is accepted.
constexpr std::uint8_t kWritable[] = {3, 4, 8};

class LinkSoak : public SimFixture {};

TEST_F(LinkSoak, EveryResultIsRightOrAFailure) {
  SimOptions options;
  options.drives = {1, 2, 3};
  options.seed = 20240521;
  Open(options);
  for (const std::uint8_t id : {1, 2, 3})
    for (std::uint16_t item = 0; item < kItems; ++item) {
      std::uint8_t bytes[kPosTableItemSize];
      for (std::size_t k = 0; k < sizeof bytes; ++k)
        bytes[k] = static_cast<std::uint8_t>(id * 31 + item * 7 + k);
      bytes[16] = 1;  // CMD: ABS MOVE
      bytes[17] = 0;
      ASSERT_EQ(Darvix_SetPosTableItem(link, id, item, bytes), 1);
    }
  std::map<int, SimDriveState> model;
  for (int id : {1, 2, 3}) model[id] = DriveOf(id);

  // 0.1 ms a wait unit: a parameter read gives up after 30 ms and the guard is 10 ms of quiet,
  // so a reply is taken for the wrong request only when the simulator's thread stalls for
  // over 40 ms, and the thousand lost replies cost about 50 s.
  link.SetWaitUnitMilliseconds(0.1);
  Bus().SetFaults(0.01, 0.01, 0);
  link.ResetStats();
  JobRetryScope retry(link);
  std::mt19937 random(7);
  int good = 0, failed = 0, wrong = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int op = 0; op < kOperations; ++op) {
    const std::uint8_t id = static_cast<std::uint8_t>(1 + random() % 3);
    SimDriveState& drive = model[id];
    // Mostly parameter reads; table items seldom, as each lost one waits 300 ms.
    const unsigned kind = random() % 50;
    bool right = true;
    int result = 0;
    if (kind < 29) {
      const auto n = static_cast<std::uint8_t>(random() % 32);
      std::int32_t value = 0;
      result = Darvix_GetParameter(link, id, n, value);
      right = value == drive.params[n];
    } else if (kind < 37) {
      const std::uint8_t n = kWritable[random() % 3];
      const auto value = static_cast<std::int32_t>(1 + random() % 9999);
      result = Darvix_SetParameter(link, id, n, value);
      if (result == 1) {
        drive.params[n] = value;
        right = DriveOf(id).params[n] == value;
      } else {
        drive = DriveOf(id);  // it may or may not have landed
      }
    } else if (kind < 45) {
      const auto terminal = static_cast<std::uint8_t>(random() % 26);
      std::int32_t function = 0;
      std::uint8_t level = 0;
      result = Darvix_GetIOAssignMap(link, id, terminal, function, level);
      right = function == drive.ioFunction[terminal] && level == drive.ioLevel[terminal];
    } else if (kind < 49) {
      std::int32_t type = 0, major = 0, minor = 0, patch = 0, motor = 0;
      result = Darvix_GetSlaveInfo(link, id, type, major, minor, patch, motor);
      right = type == 1 && major == 2 && minor == 0 && patch == 5 && motor == 7;
    } else {
      const auto item = static_cast<std::uint16_t>(random() % kItems);
      std::uint8_t bytes[kPosTableItemSize] = {};
      result = Darvix_GetPosTableItem(link, id, item, bytes);
      right = std::memcmp(bytes, drive.items[item].data(), sizeof bytes) == 0;
    }
    if (result != 1) {
      ++failed;
    } else if (right) {
      ++good;
    } else {
      ++wrong;
      ADD_FAILURE() << "operation " << op << " (kind " << kind << ", drive " << int{id}
                    << ") returned wrong data";
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const LinkStatsSnapshot stats = link.Stats();
  const SimCounts sim = Bus().TotalCounts();
  std::printf("soak: %d operations in %.1f s: %d good, %d failed, %d wrong; %llu requests, "
              "%llu time-outs, %llu CRC failures, %llu retries, %u stale frames\n",
              kOperations, seconds, good, failed, wrong,
              static_cast<unsigned long long>(stats.totals.requests),
              static_cast<unsigned long long>(stats.totals.timeouts),
              static_cast<unsigned long long>(stats.totals.crcFailures),
              static_cast<unsigned long long>(stats.totals.retries), link.StaleFrames());
  EXPECT_EQ(wrong, 0);
  EXPECT_LT(failed, kOperations / 1000) << "retries should carry nearly every operation";
  EXPECT_GT(sim.dropped, 0u);
  EXPECT_GT(sim.corrupted, 0u);
  EXPECT_EQ(stats.totals.requests, stats.totals.replies + stats.totals.timeouts);
  EXPECT_LE(stats.totals.retries,
            stats.totals.timeouts + stats.totals.crcFailures - stats.totals.resends);
}

}  // namespace
}  // namespace velmora::sim::testing
