// A link's reset: nothing a test or an earlier job left on the link survives it. The windows'
// session, which resets its link with its other stores, has its own test
// (tests/gui/tst_session.cpp).

#include <gtest/gtest.h>

#include <memory>

#include "core/drive/CommandLog.h"
#include "core/drive/DriveState.h"
#include "core/link/Link.h"
#include "core/motion/StatusHistory.h"
#include "tests/unit/link_fake_port.h"

namespace velmora {
namespace {

// A link's reset (the windows' session resets its link with the other stores) leaves nothing of
// the port, the last reply, the error state, the counters, the wait unit, the log sink or the
// status history.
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
  StatusSample sample;
  sample.time = std::chrono::steady_clock::now();
  link.History().Record(7, sample, PollOrigin::Window);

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
  EXPECT_EQ(link.History().Fed(7), 0u);
  EXPECT_FALSE(link.History().LastWindowPoll().has_value());
}

}  // namespace
}  // namespace velmora
