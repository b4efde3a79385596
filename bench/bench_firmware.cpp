// A 256 KiB image downloaded into a drive and into the link device of the simulator paced at
// 115200 baud, each as a ratio to the wire time of every request and reply frame of the run
// (as encoded, 10 bits a byte). Target: <= 1.10 each. One run each: a run is some 37 s of wire.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_paced.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/firmware/DriveDownload.h"
#include "core/firmware/LinkDownload.h"
#include "core/link/FrameCodec.h"
#include "core/link/Link.h"
#include "sim/SimBus.h"

namespace {

using velmora::bench::EncodedLength;
using velmora::bench::LineSeconds;
using velmora::bench::PacedBus;

using Clock = std::chrono::steady_clock;
// The image size in bytes.
constexpr std::size_t kImageBytes = 256 * 1024;
constexpr std::uint8_t kDrive = 1;

// The image comes from a linear congruential generator with a fixed seed, so every run downloads
// the same bytes, and each byte is the top 8 bits of the generator's state.
std::shared_ptr<const velmora::FirmwareImage> MakeImage() {
  std::vector<std::uint8_t> bytes(kImageBytes);
  std::uint32_t x = 0x12345678;
  for (std::uint8_t& b : bytes) {
    x = x * 1664525u + 1013904223u;  // stuffed 0xBB bytes occur as in a real image
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return std::make_shared<const velmora::FirmwareImage>(
      velmora::FirmwareImageFromBytes(bytes.data(), bytes.size()));
}

// The bytes one frame of this payload, address and command takes on the wire, as EncodedLength
// counts it.
std::size_t FrameBytes(const std::vector<std::uint8_t>& payload, std::uint8_t id,
                       std::uint8_t command) {
  return EncodedLength(payload.size(), payload.data(), id, command);
}

// Appends v least significant byte first; for example, 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Every frame of a fault-free download: check, erase, the blocks, the checksum query, each with
// its reply.
double WireSeconds(const velmora::FirmwareImage& image, bool linkDevice) {
  // Address 0 reaches the link device; a drive download addresses the drive.
  const std::uint8_t id = linkDevice ? 0 : kDrive;
  namespace cmd = velmora::cmd;
  const std::uint8_t check = linkDevice ? cmd::QubixBootModeCheck : cmd::BootModeCheck;
  const std::uint8_t erase = linkDevice ? cmd::QubixEraseFlash : cmd::EraseFlash;
  const std::uint8_t write = linkDevice ? cmd::QubixWriteFlashBlock : cmd::WriteFlashBlock;
  const std::uint8_t sum = linkDevice ? cmd::QubixGetFlashChecksum : cmd::GetFlashChecksum;
  // The check and erase exchanges: each request has no payload, and the replies carry three bytes
  // and one byte.
  std::size_t bytes = FrameBytes({}, id, check) + FrameBytes({0, 1, 2}, id, check) +
                      FrameBytes({}, id, erase) + FrameBytes({0}, id, erase);
  const std::uint32_t count = image.WordCount();
  // Blocks hold at most 10 words; a count of 25 gives blocks at 0, 10 and 20 with n = 10, 10 and
  // 5. The link device's payload starts with the block's byte address, 4 * first, while a drive's
  // payload ends with four zero bytes. Each block gets a one-byte reply.
  for (std::uint32_t first = 0; first < count; first += 10) {
    const std::uint32_t n = std::min<std::uint32_t>(10, count - first);
    std::vector<std::uint8_t> payload;
    if (linkDevice) Put32(payload, 4 * first);
    payload.push_back(static_cast<std::uint8_t>(n));
    for (std::uint32_t i = 0; i < n; ++i) Put32(payload, image.words[first + i]);
    if (!linkDevice) Put32(payload, 0);
    bytes += FrameBytes(payload, id, write) + FrameBytes({0}, id, write);
  }
  // The checksum query carries the word count, plus the checksum for a drive; its reply is one
  // byte followed by the checksum.
  std::vector<std::uint8_t> query;
  Put32(query, count);
  if (!linkDevice) Put32(query, image.checksum);
  std::vector<std::uint8_t> reply = {0};
  Put32(reply, image.checksum);
  bytes += FrameBytes(query, id, sum) + FrameBytes(reply, id, sum);
  return LineSeconds(bytes);
}

template <typename MakeDownload>
void RunDownload(benchmark::State& state, bool linkDevice, MakeDownload make) {
  PacedBus bus({kDrive});
  if (!bus.Ok()) {
    state.SkipWithError(bus.Error().c_str());
    return;
  }
  const auto image = MakeImage();
  // The floor is worked out from the image, not read from the simulator's counter, so it counts
  // only a fault-free download's frames.
  const double floor = WireSeconds(*image, linkDevice);
  double measured = 0;
  for (auto _ : state) {
    // The download object is built before start, so only the Tick loop is timed.
    std::unique_ptr<velmora::FirmwareDownload> download = make(bus.link, image);
    const auto start = Clock::now();
    while (!download->Finished()) download->Tick();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (download->GetOutcome() != velmora::FirmwareDownload::Outcome::Succeeded) {
      state.SkipWithError("the download did not succeed");
      return;
    }
    // With UseManualTime, the reported time is this elapsed span alone.
    state.SetIterationTime(elapsed);
    measured += elapsed;
  }
  // Measured time over the floor per iteration; for example, 40.7 s against a 37 s floor gives
  // 1.10.
  state.counters["ratio"] = measured / (floor * static_cast<double>(state.iterations()));
  state.counters["floor_s"] = floor;
}

void BM_PacedDriveDownload(benchmark::State& state) {
  RunDownload(state, false, [](velmora::Link& link,
                               std::shared_ptr<const velmora::FirmwareImage> image) {
    // Only kDrive is marked present.
    velmora::DrivePresence present{};
    present[kDrive] = true;
    return std::make_unique<velmora::DriveDownload>(link, kDrive, std::move(image), false,
                                                    present);
  });
}
// Reported in seconds, one iteration, since a single run is long.
BENCHMARK(BM_PacedDriveDownload)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_PacedLinkDownload(benchmark::State& state) {
  RunDownload(state, true, [](velmora::Link& link,
                              std::shared_ptr<const velmora::FirmwareImage> image) {
    return std::make_unique<velmora::LinkDownload>(link, std::move(image));
  });
}
BENCHMARK(BM_PacedLinkDownload)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

// BENCHMARK_MAIN supplies main, so this binary takes only the library's own flags.
BENCHMARK_MAIN();
