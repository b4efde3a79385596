// `velmora-cli table dump` of a full 256-item table and `velmora-cli table load` of that file,
// end to end against the simulator paced at 115200 baud, as ratios to the wire time of their
// frames (every request and reply as encoded, stuffing included, 10 bits a byte).
// Target: at most 1.10 each. Process start-up and port opening stay in the measured time.
//
// dump: one map request and 256 item reads. load: the same read, then 256 item writes.
// The ratios move with the load of the machine (a paced exchange is a few milliseconds, so
// scheduling delays count); transfer_over_bare_ops shows the share of the tool itself.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_cli.h"
#include "bench/bench_paced.h"
#include "core/drive/DriveOps.h"
#include "core/link/FrameCodec.h"
#include "core/link/Link.h"
#include "core/table/PosTable.h"
#include "core/table/PosTableTransfer.h"
#include "sim/SimBus.h"
#include "tests/common/OpsOut.h"

namespace {

using velmora::bench::EncodedLength;
using velmora::bench::LineSeconds;

using velmora::bench::RunCli;

using Clock = std::chrono::steady_clock;
constexpr int kBaud = velmora::bench::kPacedBaud;
constexpr int kItems = 256;

// Frames of drive 1.
std::size_t FrameBytes(std::size_t length, const std::uint8_t* payload, std::uint8_t command) {
  return EncodedLength(length, payload, 1, command);
}

velmora::PosTableItem ItemFor(int i) {
  velmora::PosTableItem item{};
  item.cmd = static_cast<std::uint16_t>(i % 6);
  item.pos = -1000 * i;
  item.lowPps = 100;
  item.highPps = 20000 + i;
  item.accel = 50;
  item.decel = 60;
  item.jpTable = 0xFFFF;
  item.conJpt0 = item.conJpt1 = item.conJpt2 = 0xFFFF;
  item.loopJpt = 0xFFFF;
  item.loopClr = 0xFFFF;
  item.trigP = i * 7;
  return item;
}

// Wire bytes of reading the table `items` (all present) and, for a load, writing it back.
std::size_t ReadBytes(const std::vector<std::array<std::uint8_t, 64>>& items) {
  std::uint8_t mapReply[33] = {0};
  for (int k = 1; k < 33; ++k) mapReply[k] = 0xFF;
  std::size_t bytes = FrameBytes(0, nullptr, velmora::cmd::GetPosTableMap) +
                      FrameBytes(33, mapReply, velmora::cmd::GetPosTableMap);
  for (int i = 0; i < kItems; ++i) {
    const std::uint8_t request[2] = {static_cast<std::uint8_t>(i), 0};
    std::uint8_t reply[65] = {0};
    std::memcpy(reply + 1, items[i].data(), 64);
    bytes += FrameBytes(2, request, velmora::cmd::GetPosTableItem) +
             FrameBytes(65, reply, velmora::cmd::GetPosTableItem);
  }
  return bytes;
}

std::size_t WriteBytes(const std::vector<std::array<std::uint8_t, 64>>& items) {
  std::size_t bytes = 0;
  const std::uint8_t accepted[1] = {0};
  for (int i = 0; i < kItems; ++i) {
    std::uint8_t request[66] = {static_cast<std::uint8_t>(i), 0};
    std::memcpy(request + 2, items[i].data(), 64);
    bytes += FrameBytes(66, request, velmora::cmd::SetPosTableItem) +
             FrameBytes(1, accepted, velmora::cmd::SetPosTableItem);
  }
  return bytes;
}

struct PacedTable {
  velmora::sim::SimBus bus{[] {
    velmora::sim::SimOptions o;
    o.drives = {1};
    o.baud = kBaud;
    return o;
  }()};
  std::vector<std::array<std::uint8_t, 64>> items;
  std::string file;

  velmora::Link link;

  bool Start(std::string& error) {
    if (!bus.Start(&error)) return false;
    if (link.Open(bus.SlavePath(), kBaud) != 1) {
      error = "cannot open the simulator's port";
      return false;
    }
    for (int i = 0; i < kItems; ++i) {
      const velmora::PosTableItem item = ItemFor(i);
      std::array<std::uint8_t, 64> bytes{};
      std::memcpy(bytes.data(), &item, 64);
      items.push_back(bytes);
      if (velmora::Darvix_SetPosTableItem(link, 1, static_cast<std::uint16_t>(i), bytes.data()) != 1) {
        error = "cannot fill the table";
        return false;
      }
    }
    link.Close();
    file = (std::filesystem::temp_directory_path() /
            ("velmora-bench-table-" + std::to_string(getpid()) + ".cmt"))
               .string();
    return true;
  }
  ~PacedTable() {
    if (!file.empty()) std::filesystem::remove(file);
  }
};

void BM_TableDumpCli(benchmark::State& state) {
  PacedTable paced;
  std::string error;
  if (!paced.Start(error)) {
    state.SkipWithError(("simulator: " + error).c_str());
    return;
  }
  const double wire = LineSeconds(ReadBytes(paced.items));
  double measured = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const int code = RunCli({"--port", paced.bus.SlavePath(), "table", "dump", "1", paced.file});
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (code != 0) {
      state.SkipWithError("velmora-cli table dump failed");
      break;
    }
    state.SetIterationTime(elapsed);
    measured += elapsed;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = measured / iterations / wire;
  state.counters["floor_ms"] = 1000 * wire;
}
BENCHMARK(BM_TableDumpCli)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableLoadCli(benchmark::State& state) {
  PacedTable paced;
  std::string error;
  if (!paced.Start(error) ||
      RunCli({"--port", paced.bus.SlavePath(), "table", "dump", "1", paced.file}) != 0) {
    state.SkipWithError(("simulator: " + error).c_str());
    return;
  }
  const double wire = LineSeconds(ReadBytes(paced.items) + WriteBytes(paced.items));
  double measured = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const int code = RunCli({"--port", paced.bus.SlavePath(), "table", "load", "1", paced.file});
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (code != 0) {
      state.SkipWithError("velmora-cli table load failed");
      break;
    }
    state.SetIterationTime(elapsed);
    measured += elapsed;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = measured / iterations / wire;
  state.counters["floor_ms"] = 1000 * wire;
}
BENCHMARK(BM_TableLoadCli)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The read transfer in-process, against the wire time and against the same 257 requests made as
// bare operations ("transfer_over_bare_ops": what the step machine itself costs).
void BM_TableReadTransfer(benchmark::State& state) {
  PacedTable paced;
  std::string error;
  velmora::Link& link = paced.link;
  if (!paced.Start(error) || link.Open(paced.bus.SlavePath(), kBaud) != 1) {
    state.SkipWithError(("simulator: " + error).c_str());
    return;
  }
  const double wire = LineSeconds(ReadBytes(paced.items));
  double measured = 0, bare = 0;
  for (auto _ : state) {
    const auto bareStart = Clock::now();
    std::uint8_t flags[velmora::kPosTableItems];
    velmora::Darvix_GetPosTableMap(link, 1, flags);
    std::uint8_t bytes[64];
    for (int i = 0; i < kItems; ++i)
      velmora::Darvix_GetPosTableItem(link, 1, static_cast<std::uint16_t>(i), bytes);
    bare += std::chrono::duration<double>(Clock::now() - bareStart).count();

    velmora::MotionTable table;
    velmora::PosTableTransfer transfer(link, 1, velmora::PosTableTransfer::Mode::Read, table);
    const auto start = Clock::now();
    while (!transfer.Finished()) transfer.Tick();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (transfer.GetState() != velmora::StepMachine::State::Done) {
      state.SkipWithError("the table read failed");
      break;
    }
    state.SetIterationTime(elapsed);
    measured += elapsed;
  }
  link.Close();
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = measured / iterations / wire;
  state.counters["transfer_over_bare_ops"] = measured / bare;
  state.counters["floor_ms"] = 1000 * wire;
}
BENCHMARK(BM_TableReadTransfer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
