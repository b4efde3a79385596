// Two buses driven at once from one process: each link owns its port, its reading, its reply
// state and its counters, so neither sees the other's frames.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/drive/DriveOps.h"
#include "core/link/Link.h"
#include "sim/SimBus.h"
#include "tests/common/OpsOut.h"

namespace velmora {
namespace {

constexpr int kTransactions = 10000;

struct Bus {
  std::vector<int> drives;
  std::unique_ptr<sim::SimBus> sim;
  Link link;
  // Parameter numbers whose values all differ, so a reply to another request would show.
  std::vector<std::uint8_t> numbers;
  std::vector<std::array<std::int32_t, sim::kSimParameterCount>> values;  // per drive
};

void Start(Bus& bus, std::vector<int> drives) {
  bus.drives = drives;
  sim::SimOptions options;
  options.drives = drives;
  bus.sim = std::make_unique<sim::SimBus>(options);
  std::string error;
  ASSERT_TRUE(bus.sim->Start(&error)) << error;
  ASSERT_EQ(bus.link.Open(bus.sim->SlavePath(), 115200), 1);
  for (int id : drives) bus.values.push_back(bus.sim->Drive(id)->params);
  // Numbers whose values differ from each other's (the drives share their defaults).
  std::set<std::int32_t> seen;
  for (int n = 0; n < sim::kSimParameterCount; ++n)
    if (seen.insert(bus.values[0][static_cast<std::size_t>(n)]).second)
      bus.numbers.push_back(static_cast<std::uint8_t>(n));
  ASSERT_GE(bus.numbers.size(), 3u) << "too few parameters with values of their own";
}

// Runs kTransactions reads on `bus` and counts the replies that answered another request.
void ReadMany(Bus& bus, std::atomic<int>& wrong, std::atomic<int>& failed) {
  for (int i = 0; i < kTransactions; ++i) {
    const std::size_t d = static_cast<std::size_t>(i) % bus.drives.size();
    const std::uint8_t n = bus.numbers[static_cast<std::size_t>(i / 2) % bus.numbers.size()];
    const auto id = static_cast<std::uint8_t>(bus.drives[d]);
    const OpResult<std::int32_t> r = Darvix_GetParameter(bus.link, id, n);
    if (r.result != 1)
      ++failed;
    else if (r.value != bus.values[d][n])
      ++wrong;
  }
}

TEST(TwoLinks, TwoBusesAtOnceAnswerEveryRequestOnItsOwnLink) {
  Bus a;
  Bus b;
  Start(a, {1, 2});
  Start(b, {3, 4, 5});
  std::atomic<int> wrongA{0}, failedA{0}, wrongB{0}, failedB{0};
  std::thread ta([&] { ReadMany(a, wrongA, failedA); });
  std::thread tb([&] { ReadMany(b, wrongB, failedB); });
  ta.join();
  tb.join();
  EXPECT_EQ(failedA.load(), 0);
  EXPECT_EQ(wrongA.load(), 0);
  EXPECT_EQ(failedB.load(), 0);
  EXPECT_EQ(wrongB.load(), 0);

  // Counters per link: each saw its own requests and drive IDs only.
  for (const Bus* bus : {&a, &b}) {
    const LinkStatsSnapshot s = bus->link.Stats();
    EXPECT_EQ(s.totals.requests, static_cast<std::uint64_t>(kTransactions));
    EXPECT_EQ(s.totals.replies, static_cast<std::uint64_t>(kTransactions));
    EXPECT_EQ(s.totals.timeouts, 0u);
    std::vector<int> ids;
    for (const DriveLinkStats& d : s.drives) ids.push_back(d.driveId);
    EXPECT_EQ(ids, bus->drives);
    EXPECT_EQ(bus->link.StaleFrames(), 0u);
    EXPECT_EQ(bus->link.LastError(), 0);
  }

  // The port goes before the simulator behind it.
  a.link.Close();
  b.link.Close();
}

TEST(TwoLinks, AFailureOnOneLinkLeavesTheOtherAlone) {
  Bus a;
  Bus b;
  Start(a, {1});
  Start(b, {2});
  a.link.SetWaitUnitMilliseconds(0.05);
  // Drive 9 is on neither bus: link a times out and keeps its error; link b does not.
  EXPECT_EQ(Darvix_GetParameter(a.link, 9, a.numbers[0]).result, 0);
  EXPECT_EQ(a.link.LastError(), kNoReplyError);
  const OpResult<std::int32_t> r = Darvix_GetParameter(b.link, 2, b.numbers[0]);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.value, b.values[0][b.numbers[0]]);
  EXPECT_EQ(b.link.LastError(), 0);
  EXPECT_EQ(b.link.WaitUnitMilliseconds(), kProtocolWaitUnitMilliseconds);
  EXPECT_EQ(a.link.Stats().totals.timeouts, 1u);
  EXPECT_EQ(b.link.Stats().totals.timeouts, 0u);
  {
    JobRetryScope scope(a.link, 3);
    EXPECT_EQ(JobRetryScope::Current(a.link), 3);
    EXPECT_EQ(JobRetryScope::Current(b.link), 0) << "a job's retries belong to its link";
  }
  a.link.Close();
  b.link.Close();
}

}  // namespace
}  // namespace velmora
