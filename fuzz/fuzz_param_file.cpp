// libFuzzer target for the parameter file reader. On every input:
//  - reading never runs out of bounds and a damaged file always carries its message;
//  - an accepted file gives every number below its count; written back by the tool, its values
//    read again as the same values, and writing those once more gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/params/ParameterFile.h"

using namespace velmora;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParameterFileReadResult read = ParseParameterFile(text);
  if (read.status != ParameterFileStatus::Ok) {
    Check(read.status == ParameterFileStatus::Damaged);
    Check(read.message.rfind("파일이 손상되어 열수 없습니다.[", 0) == 0);
    return 0;
  }
  const ParameterFileData& file = read.data;
  Check(file.hasCount && file.count >= 1 && file.count <= kParameterCount);
  for (int n = 0; n < file.count; ++n) Check(file.given[n]);

  // What the tool would write from these values (numbers the file leaves out as 0).
  const auto source = [&file](int n) { return file.given[n] ? file.values[n] : 0; };
  const std::string written = FormatParameterFile(source);
  const ParameterFileReadResult again = ParseParameterFile(written);
  Check(again.status == ParameterFileStatus::Ok);
  Check(again.data.count == kParameterCount);
  for (int n = 0; n < kParameterCount; ++n) {
    Check(again.data.given[n]);
    Check(again.data.values[n] == source(n));
  }
  Check(FormatParameterFile([&again](int n) { return again.data.values[n]; }) == written);

  // Only numbers below the count are ever applied, each with the file's value.
  int applied = 0;
  ApplyParameterFile(file, [&](int n, std::int32_t value) {
    Check(n == applied && n < file.count && value == file.values[n]);
    ++applied;
  });
  Check(applied == file.count);
  return 0;
}
