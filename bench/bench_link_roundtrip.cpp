// One Darvix_GetSlaveInfo round trip over a pseudo-terminal against a drive that answers at
// once, next to the floor: the same request and reply bytes moved with plain write/poll/read.
// Reported: the medians and their ratio (target: at most 1.5).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/bench_link_pty.h"
#include "core/drive/DriveOps.h"
#include "core/link/Link.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The floor's client side: raw line, one write, then poll/read until the reply is in.
bool EchoRoundTrip(int fd, const std::vector<std::uint8_t>& request, std::size_t replySize) {
  if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
    return false;
  std::uint8_t buf[2048];
  std::size_t got = 0;
  while (got < replySize) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) return false;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void BM_TransactVsPtyEcho(benchmark::State& state) {
  const auto reply = bench::FrameBytes({0x00, 1, 2, 0, 5, 7}, 3, 18);
  const auto request = bench::FrameBytes({}, 3, 18);
  bench::PtyDrive linkDrive(reply);
  bench::PtyDrive floorDrive(reply);

  Link link;
  if (link.Open(linkDrive.Path(), 115200) != 1) {
    state.SkipWithError("cannot open the link's pseudo-terminal");
    return;
  }
  const int floorFd = ::open(floorDrive.Path().c_str(), O_RDWR | O_NOCTTY);
  termios tio{};
  ::tcgetattr(floorFd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(floorFd, TCSANOW, &tio);

  std::vector<double> transactTimes, floorTimes;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool echoed = EchoRoundTrip(floorFd, request, reply.size());
    const auto t1 = Clock::now();
    const int r = Darvix_GetSlaveInfo(link, 3).result;
    const auto t2 = Clock::now();
    if (!echoed || r != 1) {
      state.SkipWithError("round trip failed");
      break;
    }
    floorTimes.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    transactTimes.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  ::close(floorFd);
  link.Close();

  const double linkMedian = Median(transactTimes), floorMedian = Median(floorTimes);
  state.counters["transact_us"] = linkMedian;
  state.counters["floor_us"] = floorMedian;
  state.counters["ratio"] = floorMedian > 0 ? linkMedian / floorMedian : 0;
  state.counters["target_ratio"] = 1.5;
}
BENCHMARK(BM_TransactVsPtyEcho)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
