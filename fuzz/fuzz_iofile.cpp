// libFuzzer target for the I/O file reader. On every input:
//  - the reader never reads or writes out of bounds;
//  - a file it accepts stays inside the table: highest input below 12, highest output below
//    10, every number up to the highest given, functions in range and levels 0 or 1;
//  - an accepted file, applied and written back, reads again to the same assignment;
//  - a refused file always says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/io/IoFile.h"
#include "core/io/IoTables.h"
#include "core/params/DriveSettings.h"

using namespace velmora;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckRows(const std::array<int, IoFileData::kEntries>& functions,
               const std::array<int, IoFileData::kEntries>& levels, int highest, int rows,
               int functionCount) {
  Check(highest >= 0 && highest < rows);
  for (int n = 0; n <= highest; ++n) {
    Check(functions[n] >= 0 && functions[n] < functionCount);
    Check(levels[n] == 0 || levels[n] == 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const IoFileReadResult read = ParseIoFile(text);
  if (read.status != IoFileStatus::Ok) {
    Check(read.status == IoFileStatus::Damaged && !read.message.empty());
    return 0;
  }
  const IoFileData& file = read.data;
  CheckRows(file.inputFunction, file.inputLevel, file.highestInput, kInputRows,
            kInputFunctionCount);
  CheckRows(file.outputFunction, file.outputLevel, file.highestOutput, kOutputRows,
            kOutputFunctionCount);

  DriveSettingsRecord settings;
  ApplyIoFile(file, settings);
  const IoFileReadResult again = ParseIoFile(FormatIoFile(settings));
  Check(again.status == IoFileStatus::Ok);
  for (int n = 0; n <= file.highestInput; ++n) {
    Check(again.data.inputFunction[n] == file.inputFunction[n]);
    Check(again.data.inputLevel[n] == file.inputLevel[n]);
  }
  for (int n = 0; n <= file.highestOutput; ++n) {
    Check(again.data.outputFunction[n] == file.outputFunction[n]);
    Check(again.data.outputLevel[n] == file.outputLevel[n]);
  }
  return 0;
}
