#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "core/link/FrameCodec.h"
#include "core/link/Link.h"
#include "tests/common/OpsOut.h"
#include "core/link/SerialPort.h"
#include "tests/common/Frames.h"

namespace velmora::fake {

using Bytes = std::vector<std::uint8_t>;

// An in-process line: every Write takes the next scripted answer (empty = silence) and hands it
// to the receive thread as one read, and returns only once the receive thread has decoded it and
// waits again. So an answer has always arrived before the transaction starts its wait, whatever
// the machine's load, and short waits cannot lose a reply. The script and the written frames
// stay with the test.
class FakePort final : public SerialPort {
 public:
  struct Line {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Bytes> script;
    std::deque<Bytes> reads;
    std::vector<Bytes> written;
    std::vector<std::chrono::steady_clock::time_point> writtenAt;
    bool interrupted = false;
    bool readerWaiting = false;

    void Script(std::initializer_list<Bytes> answers) {
      std::lock_guard<std::mutex> lock(mutex);
      script.insert(script.end(), answers);
    }
    std::vector<Bytes> Written() {
      std::lock_guard<std::mutex> lock(mutex);
      return written;
    }
    std::vector<std::chrono::steady_clock::time_point> WrittenAt() {
      std::lock_guard<std::mutex> lock(mutex);
      return writtenAt;
    }
    // Bytes that come by themselves (a late reply, noise), not in answer to a write. Returns
    // once the receive thread has taken them and waits again.
    void Deliver(Bytes bytes) {
      std::unique_lock<std::mutex> lock(mutex);
      reads.push_back(std::move(bytes));
      cv.notify_all();
      cv.wait_for(lock, std::chrono::seconds(10),
                  [&] { return interrupted || (reads.empty() && readerWaiting); });
    }
  };

  explicit FakePort(std::shared_ptr<Line> line) : m_line(std::move(line)) {}

  bool Write(const std::uint8_t* data, std::size_t length) override {
    std::unique_lock<std::mutex> lock(m_line->mutex);
    m_line->written.emplace_back(data, data + length);
    m_line->writtenAt.push_back(std::chrono::steady_clock::now());
    if (m_line->script.empty()) return true;
    Bytes answer = std::move(m_line->script.front());
    m_line->script.pop_front();
    if (answer.empty()) return true;
    m_line->reads.push_back(std::move(answer));
    m_line->cv.notify_all();
    m_line->cv.wait_for(lock, std::chrono::seconds(10), [&] {
      return m_line->interrupted || (m_line->reads.empty() && m_line->readerWaiting);
    });
    return true;
  }

  long WaitRead(std::uint8_t* buffer, std::size_t capacity) override {
    std::unique_lock<std::mutex> lock(m_line->mutex);
    m_line->readerWaiting = true;
    m_line->cv.notify_all();
    m_line->cv.wait(lock, [&] { return m_line->interrupted || !m_line->reads.empty(); });
    m_line->readerWaiting = false;
    if (m_line->interrupted) return -1;
    Bytes& next = m_line->reads.front();
    const std::size_t n = next.size() < capacity ? next.size() : capacity;
    std::memcpy(buffer, next.data(), n);
    next.erase(next.begin(), next.begin() + static_cast<long>(n));
    if (next.empty()) m_line->reads.pop_front();
    return static_cast<long>(n);
  }

  void Interrupt() override {
    std::lock_guard<std::mutex> lock(m_line->mutex);
    m_line->interrupted = true;
    m_line->cv.notify_all();
  }

 private:
  std::shared_ptr<Line> m_line;
};

using test::Cat;
using test::ReplyFrame;
using test::WithBadCrc;

// A link of the test's own, open on a fake line. A reply ends a wait at
// once, so waits keep their real length unless a test expects silence and calls ShortWaits()
// (the history still records the nominal limits).
class FakeLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    line = std::make_shared<FakePort::Line>();
    ASSERT_EQ(link.OpenWith(std::make_unique<FakePort>(line)), 1);
  }
  void TearDown() override { link.Close(); }

  void ShortWaits() { link.SetWaitUnitMilliseconds(0.01); }

  // One exchange of `length` bytes from `request`; `replyData` takes the payload of a reply
  // (good or refused) and keeps the last one after a failure.
  int Exchange(std::uint8_t driveId, std::uint8_t command, std::size_t length, int waitUnits,
               bool errorKeeping = false) {
    const Reply r = link.Transact(driveId, command, request, length, waitUnits, errorKeeping);
    if (r.result == 1 || r.result == kDriveRefused) replyData = r.payload;
    return r.result;
  }

  Link link;
  std::shared_ptr<FakePort::Line> line;
  std::uint8_t request[kRequestBufferSize] = {};
  std::array<std::uint8_t, kReplyBufferSize> replyData{};
};

}  // namespace velmora::fake
