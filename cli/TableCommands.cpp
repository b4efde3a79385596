#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/Output.h"
#include "cli/CliContext.h"
#include "cli/Interrupt.h"
#include "cli/JsonOutput.h"
#include "cli/StepRunner.h"
#include "cli/TextOutput.h"
#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/table/MotionTableFile.h"
#include "core/table/PosTable.h"
#include "core/table/PosTableTransfer.h"
#include "core/table/TableList.h"

namespace velmora::cli {
namespace {

constexpr auto kFollowPeriod = std::chrono::milliseconds(100);

struct TableArgs {
  std::string id;
  std::string file;
  std::string item;
  bool normal = false;
  bool follow = false;
  bool json = false;
};

// Every field of an item by the name the wire record gives it, the item number first.
nlohmann::ordered_json ItemJson(int index, const PosTableItem& t) {
  return {{"item", index},      {"cmd", t.cmd},         {"pos", t.pos},
          {"lowPps", t.lowPps}, {"highPps", t.highPps}, {"accel", t.accel},
          {"decel", t.decel},   {"delay", t.delay},     {"continu", t.continu},
          {"jpTable", t.jpTable}, {"conJpt0", t.conJpt0}, {"conJpt1", t.conJpt1},
          {"conJpt2", t.conJpt2}, {"loopCnt", t.loopCnt}, {"loopJpt", t.loopJpt},
          {"ptMode", t.ptMode}, {"loopClr", t.loopClr}, {"chkInp", t.chkInp},
          {"trigP", t.trigP},   {"trigT", t.trigT},     {"pRatio", t.pRatio},
          {"pSpeed", t.pSpeed}, {"pPos", t.pPos},       {"pMode", t.pMode}};
}

// Runs one transfer of the drive's table (read or write). Exit code.
int RunTransfer(Link& link, std::uint8_t id, PosTableTransfer::Mode mode, MotionTable& table) {
  PosTableTransfer transfer(link, id, mode, table);
  RunToEnd(transfer, mode == PosTableTransfer::Mode::Read ? "table read" : "table write");
  if (transfer.GetState() == StepMachine::State::Done) return kExitOk;
  return StepFailureExit(transfer);
}

// Polls the running item every 100 ms and prints it whenever it changes, until the table stops
// (item 0xFFFF). A stop request, a failed poll or output nobody can read any more sends the
// decelerating stop first: the table never runs on unwatched.
int Follow(Link& link, std::uint8_t id) {
  const auto stop = [&link, id](int code) {
    LogSlowStop(link, id);
    Darvix_SlowStop(link, id);
    return code;
  };
  long shown = -1;
  for (;;) {
    if (InterruptGuard::Interrupted()) return stop(kExitInterrupted);
    const auto reply = Darvix_GetAllStatus(link, id);
    if (reply.result != 1) return stop(ResultExit(link, reply.result));
    const std::uint32_t item = reply.value.tableItem;
    if (item == kNoTableItem) return kExitOk;
    if (static_cast<long>(item) != shown) {
      shown = static_cast<long>(item);
      if (!WriteOut(std::to_string(shown) + "\n")) return stop(OutputFailedExit());
    }
    InterruptGuard::Sleep(kFollowPeriod);
  }
}

// "items 0 to 61", "item 0".
std::string ItemRange(int first, int last) {
  if (first == last) return "item " + std::to_string(first);
  return "items " + std::to_string(first) + " to " + std::to_string(last);
}

// Where a stopped table load leaves the drive. Each item goes to the drive's non-volatile
// memory as it is written (there is no separate store for the table).
void ReportStoppedLoad(std::uint8_t id, const PosTableTransfer* write) {
  const int drive = static_cast<int>(id);
  if (write == nullptr || write->ItemsTransferred() == 0) {
    Err("stopped: drive %d: nothing written, its table is as it was\n", drive);
    return;
  }
  const int next = write->Index();  // items before it match the file, the rest are as they were
  const int last = static_cast<int>(kPosTableSize) - 1;
  Err("stopped: drive %d: %d items written, %s now as in the file, %s as they were "
               "(each written item is stored in the drive's ROM at once)\n",
               drive, write->ItemsTransferred(), ItemRange(0, next - 1).c_str(),
               next <= last ? ItemRange(next, last).c_str() : "no items");
}

}  // namespace

void AddTableCommands(CLI::App& app, CliContext& ctx) {
  auto* table = app.add_subcommand("table", "Read, write, back up and run a drive's motion table");
  table->require_subcommand(1);

  auto showArgs = std::make_shared<TableArgs>();
  auto* show = table->add_subcommand("show", "Read the table and print each valid item");
  show->add_option("ID", showArgs->id, "Drive ID (0 to 99)")->required();
  show->add_flag("--json", showArgs->json,
                 "Print one JSON document: id, items (each valid item's number and fields)");
  show->callback([&ctx, showArgs] {
    ctx.run = [&ctx, showArgs] {
      const std::uint8_t id = ParseDriveId(showArgs->id);
      return WithPort(ctx, [id, json = showArgs->json](Link& link) {
        const auto table = std::make_unique<MotionTable>();
        const int read = RunTransfer(link, id, PosTableTransfer::Mode::Read, *table);
        if (read != kExitOk) return read;
        if (json) {
          nlohmann::ordered_json items = nlohmann::ordered_json::array();
          for (int i = 0; i < static_cast<int>(kPosTableSize); ++i)
            if (IsValidItem(table->items[i])) items.push_back(ItemJson(i, table->items[i]));
          PrintJson({{"id", id}, {"items", std::move(items)}});
          return kExitOk;
        }
        std::string text;
        for (int i = 0; i < static_cast<int>(kPosTableSize); ++i) {
          if (!IsValidItem(table->items[i])) continue;
          const auto cells = TableRowTexts(i, table->items[i]);
          for (int c = 0; c < kTableListColumnCount; ++c) {
            text += cells[c];
            text += c + 1 < kTableListColumnCount ? '\t' : '\n';
          }
        }
        if (!WriteOut(text)) return OutputFailedExit();
        return kExitOk;
      });
    };
  });

  auto dumpArgs = std::make_shared<TableArgs>();
  auto* dump = table->add_subcommand(
      "dump", "Read the table and write all 256 items as a motion table file (stdout without FILE)");
  dump->add_option("ID", dumpArgs->id, "Drive ID (0 to 99)")->required();
  dump->add_option("FILE", dumpArgs->file, "Motion table file (.cmt is appended when missing)");
  dump->callback([&ctx, dumpArgs] {
    ctx.run = [&ctx, dumpArgs] {
      const std::uint8_t id = ParseDriveId(dumpArgs->id);
      return WithPort(ctx, [id, dumpArgs](Link& link) {
        // A failed read writes no file: a partial table would pass for the drive's.
        const auto table = std::make_unique<MotionTable>();
        const int read = RunTransfer(link, id, PosTableTransfer::Mode::Read, *table);
        if (read != kExitOk) return read;
        table->count = static_cast<std::int32_t>(kPosTableSize);
        return WriteTextOutput(dumpArgs->file,
                               FormatMotionTableFile(table->items.data(), table->count),
                               MotionTableFilePath);
      });
    };
  });

  auto loadArgs = std::make_shared<TableArgs>();
  auto* load = table->add_subcommand(
      "load", "Make the drive's table exactly that of a motion table file");
  load->add_option("ID", loadArgs->id, "Drive ID (0 to 99)")->required();
  load->add_option("FILE", loadArgs->file, "Motion table file")->required();
  load->callback([&ctx, loadArgs] {
    ctx.run = [&ctx, loadArgs] {
      const std::uint8_t id = ParseDriveId(loadArgs->id);
      // The whole file is checked before anything is sent.
      auto text = std::make_shared<std::string>();
      MotionTableFileReadResult file = LoadMotionTableText(loadArgs->file, *text, TextLanguage());
      if (file.status == MotionTableFileStatus::Ok) {
        auto scratch = std::make_unique<std::array<PosTableItem, kPosTableSize>>();
        file = ParseMotionTableFile(*text, *scratch, TextLanguage());
      }
      if (file.status != MotionTableFileStatus::Ok) {
        Err("%s\n", file.message.c_str());
        return kExitUsage;
      }
      return WithPort(ctx, [id, text](Link& link) {
        // A stop request ends the load between two items, never inside one.
        InterruptGuard interrupt;
        const auto table = std::make_unique<MotionTable>();
        PosTableTransfer read(link, id, PosTableTransfer::Mode::Read, *table);
        if (!RunToEndUnlessStopped(read, "table read")) {
          ReportStoppedLoad(id, nullptr);
          return kExitInterrupted;
        }
        if (read.GetState() != StepMachine::State::Done) return StepFailureExit(read);
        const MotionTableFileReadResult applied = ParseMotionTableFile(*text);
        if (applied.status != MotionTableFileStatus::Ok) return kExitUsage;
        ApplyMotionTableFile(applied.data, *table);
        // The file is the whole table: items after its last row are left without a command, and
        // every item the drive holds but the file leaves without a valid one is written as it now
        // is (as the window's delete does), so the drive ends with exactly the file's table.
        for (std::size_t i = 0; i < kPosTableSize; ++i)
          if (static_cast<std::int32_t>(i) >= applied.count) table->items[i].cmd = kNoTableCommand;
        table->MarkDroppedItems();
        PosTableTransfer write(link, id, PosTableTransfer::Mode::Write, *table);
        if (!RunToEndUnlessStopped(write, "table write")) {
          ReportStoppedLoad(id, &write);
          return kExitInterrupted;
        }
        if (write.GetState() == StepMachine::State::Done) return kExitOk;
        const int code = StepFailureExit(write);
        const int failed = write.FailedItem();
        if (failed >= 0) {
          const int last = static_cast<int>(kPosTableSize) - 1;
          const std::string done = failed > 0 ? ItemRange(0, failed - 1) + " as in the file, " : "";
          Err("drive %d: %sitem %d unknown (its write failed), %s as they were\n",
                       static_cast<int>(id), done.c_str(), failed,
                       failed < last ? ItemRange(failed + 1, last).c_str() : "no items");
        }
        return code;
      });
    };
  });

  auto runArgs = std::make_shared<TableArgs>();
  auto* run = table->add_subcommand("run", "Run the table from ITEM (one item, or on with --normal)");
  run->add_option("ID", runArgs->id, "Drive ID (0 to 99)")->required();
  run->add_option("ITEM", runArgs->item, "Table item (0 to 255)")->required();
  run->add_flag("--normal", runArgs->normal, "Run the table on from ITEM (mode 1)");
  run->add_flag("--follow", runArgs->follow,
                "Print the running item until the table stops (Ctrl-C stops the drive)");
  run->callback([&ctx, runArgs] {
    ctx.run = [&ctx, runArgs] {
      const std::uint8_t id = ParseDriveId(runArgs->id);
      const auto item = static_cast<std::uint16_t>(ParseInteger(runArgs->item, "table item", 0, 255));
      const std::uint8_t mode = runArgs->normal ? 1 : 0;
      const bool follow = runArgs->follow;
      return WithPort(ctx, [id, item, mode, follow](Link& link) {
        InterruptGuard interrupt;
        LogRunPosTableItem(link, id, item, mode);
        const int result = Darvix_RunPosTableItem(link, id, item, mode);
        // A stop request during the request: the table may have started, so it is stopped.
        if (InterruptGuard::Interrupted()) {
          LogSlowStop(link, id);
          Darvix_SlowStop(link, id);
          return kExitInterrupted;
        }
        if (result != 1 || !follow) return ResultExit(link, result);
        return Follow(link, id);
      });
    };
  });

  auto stopId = std::make_shared<std::string>();
  auto* stop = table->add_subcommand("stop", "Decelerating stop of the drive (ends a running table)");
  stop->add_option("ID", *stopId, "Drive ID (0 to 99)")->required();
  stop->callback([&ctx, stopId] {
    ctx.run = [&ctx, stopId] {
      const std::uint8_t id = ParseDriveId(*stopId);
      return WithPort(ctx, [id](Link& link) {
        LogSlowStop(link, id);
        return ResultExit(link, Darvix_SlowStop(link, id));
      });
    };
  });
}

}  // namespace velmora::cli
