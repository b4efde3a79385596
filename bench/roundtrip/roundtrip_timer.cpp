// N Darvix_GetSlaveInfo round trips on one port, each timed on the steady clock. Built for
// Linux and for Windows, so that bench/wine_roundtrip.sh can set the Win32 code under wine
// beside the POSIX code against one simulator.
//   roundtrip_timer PORT [N]   prints "median_us=M p99_us=P n=N", exit 1 on any failed trip
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/drive/DriveOps.h"
#include "core/link/Link.h"
#include "tests/common/OpsOut.h"

using namespace velmora;

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: roundtrip_timer PORT [N]\n");
    return 2;
  }
  const long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 1000;
  if (count < 1 || count > 1000000) {
    std::fprintf(stderr, "roundtrip_timer: N must be 1 ... 1000000\n");
    return 2;
  }
  Link link;
  if (Darvix_Connect(link, argv[1], 115200) != 1) {
    std::fprintf(stderr, "roundtrip_timer: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(count));
  std::int32_t type = 0, mainVer = 0, sub1 = 0, sub2 = 0, motor = 0;
  // A few trips first, so that neither side is timed while it settles in.
  for (int i = 0; i < 20; ++i) Darvix_GetSlaveInfo(link, 3, type, mainVer, sub1, sub2, motor);
  for (long i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const int result = Darvix_GetSlaveInfo(link, 3, type, mainVer, sub1, sub2, motor);
    const auto end = std::chrono::steady_clock::now();
    if (result != 1) {
      std::fprintf(stderr, "roundtrip_timer: trip %ld ended with %d\n", i, result);
      link.Close();
      return 1;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  link.Close();
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double q) {
    return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
  };
  std::printf("median_us=%.1f p99_us=%.1f n=%ld\n", at(0.5), at(0.99), count);
  return 0;
}
