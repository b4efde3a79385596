/*
 * Runs one job on several ports at once, each in its own thread with its own Link and captured
 * text, and then merges the results. With zero or one port WithPorts hands over to WithPort
 * instead. Otherwise the main thread polls each bus's done flag, redraws one progress line on a
 * terminal, then joins the threads. It then writes each bus's captured stderr and stdout with its
 * port as prefix, or one JSON document of all the buses. The exit code is the highest among the
 * buses.
 */
#include "cli/Buses.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/link/DriveError.h"
#include "core/link/Link.h"
#include "core/platform/Terminal.h"

namespace velmora::cli {
namespace {

using Json = nlohmann::ordered_json;

// One port's run. The main thread polls done while the threads work and reads exitCode and the
// captured text only after the join.
struct Bus {
  std::string port;
  BusCapture capture;
  int exitCode = kExitOk;
  std::atomic<bool> done{false};
};

// Opens the bus's port as WithPort does and runs the job, its text captured.
void RunBus(CliContext& ctx, Bus& bus, const BusJob& job) {
  CaptureScope scope(bus.capture);
  Link link;
  if (ctx.attachLink) ctx.attachLink(link, bus.port);
  link.SetPortNo(PortNumberFromPath(bus.port));
  LogConnect(link, ctx.baud);
  PortOpenReport report;
  // When the port does not open, the job is never run and this bus exits with kExitPortOpen.
  if (Darvix_Connect(link, bus.port, ctx.baud, &report) != 1) {
    Err("%s\n", PortInitFailedText(TextLanguage()));
    if (!report.failure.empty()) Err("%s\n", report.failure.c_str());
    bus.exitCode = kExitPortOpen;
  } else {
    try {
      bus.exitCode = job(link, bus.port);
    } catch (const UsageError& e) {
      Err("velmora-cli: %s\n", e.what());
      bus.exitCode = kExitUsage;
    }
    link.Close();
  }
  {
    std::lock_guard<std::mutex> lock(ctx.busStatsMutex);
    // Stats are added even when the port failed to open. The lock is needed because the buses
    // finish concurrently.
    ctx.busStats.push_back({bus.port, report.lineNotes, link.Stats()});
  }
}

// For example, "x\r50%\n\ny" with prefix "p " gives "p 50%\n", "p \n" and "p y\n". A final piece
// without a newline still gets one.
std::string Prefixed(const std::string& text, const std::string& prefix) {
  std::string result;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // A progress line's carriage returns leave nothing worth keeping.
    std::string line = text.substr(at, end - at);
    const std::size_t cr = line.rfind('\r');
    if (cr != std::string::npos) line.erase(0, cr + 1);
    // An empty line between others is kept. A last piece left empty, such as one ending in "\r",
    // is dropped.
    if (!line.empty() || end < text.size()) result += prefix + line + "\n";
    at = end + 1;
  }
  return result;
}

// Where one bus's job stood when its step (label) last changed, for the time it has left.
struct BusPace {
  const char* label = nullptr;
  int startPercent = 0;
  std::chrono::steady_clock::time_point start;
};

// "ttyUSB0 backup 45%  tcp-10.0.0.5-4001 backup 12%  1:20 left" on one line, rewritten in
// place, and only when a bus's per cent or step changed since the last drawing (`shown`). The
// time left is the slowest bus's, each estimated from its own pace since its step began.
void ShowProgress(const std::vector<std::unique_ptr<Bus>>& buses, std::vector<BusPace>& paces,
                  std::string& shown) {
  const auto now = std::chrono::steady_clock::now();
  std::string line = "\r";
  double left = 0;
  for (std::size_t i = 0; i < buses.size(); ++i) {
    const Bus& bus = *buses[i];
    BusPace& pace = paces[i];
    std::string state = bus.done.load() ? "done" : "...";
    if (!bus.done.load()) {
      const char* label = bus.capture.label.load();
      const int percent = bus.capture.percent.load();
      if (label != nullptr && percent >= 0) {
        state = std::string(label) + " " + std::to_string(percent) + "%";
        // A new step restarts the pace from the current per cent and time.
        if (label != pace.label) pace = {label, percent, now};
        const double seconds = std::chrono::duration<double>(now - pace.start).count();
        // If a step began at 20% 30 s ago and now shows 50%, the estimate is 30/30*50 = 50 s. Once
        // any bus has no estimate, left stays -1.
        left = percent > pace.startPercent && left >= 0
                   ? std::max(left, seconds / (percent - pace.startPercent) * (100 - percent))
                   : -1;
      } else {
        left = -1;
      }
    }
    line += PortFolderName(bus.port) + " " + state + "  ";
  }
  line += TimeLeftText(left);
  if (line == shown) return;
  shown = line;
  // The escape sequence erases what is left of an older, longer line.
  std::fprintf(stderr, "%s\033[K", line.c_str());
}

}  // namespace

int WithPorts(CliContext& ctx, bool json, const BusJob& job) {
  if (ctx.ports.size() <= 1)
    return WithPort(ctx, [&ctx, &job](Link& link) { return job(link, ctx.port); });

  // The handlers go in once, here; each bus's own guard only nests inside this one.
  InterruptGuard guard;
  std::vector<std::unique_ptr<Bus>> buses;
  std::vector<std::thread> threads;
  for (const std::string& port : ctx.ports) {
    buses.push_back(std::make_unique<Bus>());
    buses.back()->port = port;
  }
  for (std::size_t i = 0; i < buses.size(); ++i) {
    threads.emplace_back([&, i] {
      Bus& bus = *buses[i];
      RunBus(ctx, bus, job);
      bus.done.store(true);
    });
  }
  const bool shown = StderrIsTerminal();
  std::string drawn;
  std::vector<BusPace> paces(buses.size());
  for (;;) {
    bool all = true;
    for (const auto& bus : buses) all = all && bus->done.load();
    if (all) break;
    if (shown) ShowProgress(buses, paces, drawn);
    // Polls every 200 ms while drawing and every 20 ms otherwise.
    std::this_thread::sleep_for(std::chrono::milliseconds(shown ? 200 : 20));
  }
  for (std::thread& t : threads) t.join();
  if (shown) std::fprintf(stderr, "\r\033[K");

  int worst = kExitOk;
  Json list = Json::array();
  for (const auto& bus : buses) {
    worst = std::max(worst, bus->exitCode);
    std::fputs(Prefixed(bus->capture.err, bus->port + ": ").c_str(), stderr);
    if (!json) {
      OutText(Prefixed(bus->capture.out, bus->port + "\t"));
      continue;
    }
    Json entry = {{"port", bus->port}, {"exit", bus->exitCode}};
    // Parsing does not throw. A valid object's keys are merged into the entry beside "port" and
    // "exit", and other output is kept as raw text under "output".
    const Json doc = Json::parse(bus->capture.out, nullptr, false);
    if (doc.is_object()) {
      for (auto it = doc.begin(); it != doc.end(); ++it) entry[it.key()] = it.value();
    } else if (!bus->capture.out.empty()) {
      entry["output"] = bus->capture.out;
    }
    list.push_back(std::move(entry));
  }
  if (json)
    OutText(Json{{"buses", std::move(list)}}.dump(2, ' ', false, Json::error_handler_t::replace) +
            "\n");
  return worst;
}

}  // namespace velmora::cli
