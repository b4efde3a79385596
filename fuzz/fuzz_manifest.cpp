// libFuzzer target for the backup manifest and the motor parameter file, both outside input.
// On every input:
//  - the readers never read or write out of bounds, and never throw;
//  - an accepted manifest names only drive-NN files of its own IDs, and written back by the
//    tool reads again to the same drives, files and missing list;
//  - an accepted motor file gives every row, and written back reads to the same values;
//  - a refusal always says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/fleet/BackupFolder.h"
#include "core/params/MotorFile.h"

using namespace velmora;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Manifest manifest;
  std::string message;
  if (!ParseManifest(text, manifest, message)) {
    Check(message.rfind("manifest.json: ", 0) == 0);
  } else {
    for (const ManifestDrive& d : manifest.drives) {
      Check(d.id >= 1 && d.id <= 99);
      for (int k = 0; k < kBackupFileKinds; ++k)
        Check(d.files[k].name == BackupFileName(d.id, static_cast<BackupFileKind>(k)));
    }
    Manifest again;
    Check(ParseManifest(FormatManifest(manifest), again, message));
    Check(again.drives.size() == manifest.drives.size());
    Check(again.missing.size() == manifest.missing.size());
    for (std::size_t i = 0; i < again.drives.size(); ++i) {
      Check(again.drives[i].id == manifest.drives[i].id);
      Check(again.drives[i].motorName == manifest.drives[i].motorName);
      for (int k = 0; k < kBackupFileKinds; ++k)
        Check(again.drives[i].files[k].sha256 == manifest.drives[i].files[k].sha256);
    }
  }

  const MotorFileReadResult motor = ParseMotorFile(text);
  if (!motor.ok) {
    Check(!motor.message.empty());
  } else {
    const MotorFileReadResult back = ParseMotorFile(FormatMotorFile(motor.values));
    Check(back.ok);
    Check(back.values == motor.values);
  }
  return 0;
}
