// One reset for what core keeps process-wide: nothing a test or an earlier run left behind survives
// it. The windows' session has its own test (tests/gui/tst_session.cpp).

#include <gtest/gtest.h>

#include <memory>

#include "core/drive/CommandLog.h"
#include "core/drive/DriveState.h"
#include "core/link/Link.h"
#include "core/stores/Stores.h"
#include "core/motion/StatusHistory.h"
#include "tests/unit/link_fake_port.h"

namespace velmora {
namespace {

// A link's reset (the windows' session resets its link with the other stores) leaves nothing of
// the port, the last reply, the error state, the counters, the wait unit or the log sink.
TEST(LinkReset, PutsTheLinkBackToItsStartState) {
  Link link;
  auto line = std::make_shared<fake::FakePort::Line>();
  ASSERT_EQ(link.OpenWith(std::make_unique<fake::FakePort>(line)), 1);
  link.SetPortNo(5);
  line->Script({fake::ReplyFrame({0x00, 1, 2, 3, 9}, 7, 16)});
  const std::uint8_t number = 3;
  ASSERT_EQ(link.Transact(7, 16, &number, 1, 300).result, 1);
  ASSERT_EQ(link.LastReply().payload[4], 9);
  link.SetErrorState(160, 7, 0, TxHistoryRecords{TxRecord{18, 1000, 3}});
  link.SetWaitUnitMilliseconds(0.01);
  SetLogSink(link, [](const std::string&) {});

  link.Reset();

  EXPECT_EQ(link.PortOpen(), 0);
  EXPECT_EQ(link.PortNo(), 0);
  EXPECT_EQ(link.LastReply().payload[4], 0);
  EXPECT_EQ(link.ReplyId(), 0);
  EXPECT_EQ(link.LastError(), 0);
  EXPECT_FALSE(link.CrcError());
  EXPECT_EQ(link.TxHistory()[0].command, 0u);
  EXPECT_EQ(link.Stats().totals.requests, 0u);
  EXPECT_EQ(link.WaitUnitMilliseconds(), kProtocolWaitUnitMilliseconds);
  EXPECT_FALSE(LogAttached(link));
}

TEST(ResetCoreStores, PutsEveryStoreBackToItsStartState) {
  RecordStatusSample(7, StatusSample{}, PollOrigin::Window);

  ResetCoreStores();

  EXPECT_EQ(StatusSamplesFed(7), 0u);
  EXPECT_FALSE(LastWindowPoll().has_value());
}

}  // namespace
}  // namespace velmora
