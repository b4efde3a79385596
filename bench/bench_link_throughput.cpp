// Decoder and CRC throughput in MB/s (the decoder should manage at least 100 MB/s).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/link/Crc16.h"
#include "core/link/FrameCodec.h"
#include "core/link/ReplyDecoder.h"

namespace {

using namespace velmora;

// The stream is whole frames only: 2048 of them, each with a 32-byte payload and command 25.
std::vector<std::uint8_t> Stream() {
  // Reply frames as the bus carries them: status-sized payloads, some bytes stuffed.
  std::vector<std::uint8_t> stream;
  std::uint8_t payload[32];
  std::uint8_t frame[kFrameBufferSize];
  for (int f = 0; f < 2048; ++f) {
    // Bytes vary with frame and position, e.g. f = 1, i = 2 gives 7 + 26 = 33.
    for (int i = 0; i < 32; ++i) payload[i] = static_cast<std::uint8_t>(f * 7 + i * 13);
    // f % 99 + 1 cycles the id through 1 ... 99, so f = 99 gives id 1 again.
    const std::size_t n = EncodeFrame(frame, sizeof payload, payload, f % 99 + 1, 25);
    stream.insert(stream.end(), frame, frame + n);
  }
  return stream;
}

void BM_ReplyDecoder(benchmark::State& state) {
  const auto stream = Stream();
  ReplyDecoder decoder;
  std::size_t frames = 0;
  for (auto _ : state) {
    // One decoder serves every pass; the stream holds whole frames only, so a pass never stops
    // mid-frame. Passing the count to DoNotOptimize keeps the feeding loop from being dropped.
    for (std::uint8_t b : stream) frames += decoder.Feed(b) == ReplyDecoder::Event::FrameEnd;
    benchmark::DoNotOptimize(frames);
  }
  // As a kIsRate counter, MB_per_s is divided by elapsed time, so stream bytes times iterations
  // over 1e6 becomes MB per second.
  const double bytes = static_cast<double>(stream.size()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["MB_per_s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
  state.counters["target_MB_per_s"] = 100;
}
BENCHMARK(BM_ReplyDecoder);

void BM_Crc16(benchmark::State& state) {
  // range(0) is the buffer length set by Arg, 142 or 4096; the data is filled once, before timing.
  std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31);
  for (auto _ : state) benchmark::DoNotOptimize(Crc16(data.size(), data.data()));
  const double bytes = static_cast<double>(data.size()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["MB_per_s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Crc16)->Arg(142)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
