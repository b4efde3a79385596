// Where a backup may go and how it takes the old one's place: folders refused or accepted by
// what they hold, the two renames of the swap (and their undo), and the folders an
// interrupted swap leaves for the next reader. Portable calls only: this tier also runs as a
// Windows build, where the renames are MoveFileEx.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/fleet/BackupFolder.h"
#include "core/fleet/BackupPlace.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The text is written in binary mode so it lands byte for byte; the temporary stream is closed,
// and its bytes flushed, at the end of the statement.
void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class BackupPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The steady clock count makes each test's folder name differ from the others', so no test
    // sees another one's leftovers.
    m_dir = fs::temp_directory_path() /
            ("velmora-place-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(m_dir);
  }
  void TearDown() override {
    // The error_code form keeps TearDown from throwing when a folder cannot be removed.
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
  }
  // A folder holding a backup of drive 3 (the manifest is what counts here).
  fs::path Backup(const std::string& name, const std::string& marker) {
    const fs::path folder = m_dir / name;
    fs::create_directories(folder);
    // The manifest lists drive 3 with one entry for each file kind, each paired with a
    // 64-character run of '0', and the folder holds no other drives.
    Manifest manifest;
    manifest.tool = marker;
    manifest.time = "2026-01-01T00:00:00Z";
    ManifestDrive drive;
    drive.id = 3;
    for (int k = 0; k < kBackupFileKinds; ++k)
      drive.files[k] = {BackupFileName(3, static_cast<BackupFileKind>(k)), std::string(64, '0')};
    manifest.drives.push_back(drive);
    Write(folder / kManifestName, FormatManifest(manifest));
    // The marker ("old" or "new") is the file's only content, so Read can tell which backup sits
    // in the folder after a swap.
    Write(folder / "drive-03.cpd", marker);
    return folder;
  }
  fs::path m_dir;
};

TEST_F(BackupPlaceTest, FoldersAcceptedOrRefusedByWhatTheyHold) {
  // A default time point is the system clock's epoch, so every partial folder name below ends in
  // the stamp 19700101T000000Z.
  const std::chrono::system_clock::time_point when{};
  struct Case {
    const char* name;
    std::function<std::string()> setUp;  // DIR as given
    bool accepted;
    bool exists;
    bool holdsBackup;
    std::string error;
  };
  // Each setUp builds its files only when the loop calls it, and it returns the DIR string as a
  // user would type it. The cases share m_dir and run in order.
  const std::vector<Case> cases = {
      {"new folder", [&] { return (m_dir / "new" / "deeper").string(); }, true, false, false, ""},
      {"empty folder",
       [&] {
         // The trailing slash is there for the check at has_filename below: place.folder must lose
         // it, or the partial name would be built from an empty filename.
         fs::create_directory(m_dir / "empty");
         return (m_dir / "empty").string() + "/";
       },
       true, true, false, ""},
      {"earlier backup with a writer's leftover",
       [&] {
         const fs::path folder = Backup("earlier", "old");
         // A file named like a writer's temporary file does not stop the folder from being
         // accepted, unlike notes.txt in the next case.
         Write(folder / "drive-03.cmt.tmpAb12Cd", "cut");
         return folder.string();
       },
       true, true, true, ""},
      {"other file",
       [&] {
         const fs::path folder = Backup("notes", "old");
         Write(folder / "notes.txt", "mine");
         return folder.string();
       },
       false, true, true, "holds \"notes.txt\""},
      {"folder under a backup name",
       [&] {
         const fs::path folder = Backup("sub", "old");
         // A folder that carries a backup file's name is refused, just as a foreign file is.
         fs::create_directory(folder / "drive-01.cpd");
         return folder.string();
       },
       false, true, true, "holds \"drive-01.cpd\""},
      {"drive 0 is no drive",
       [&] {
         fs::create_directory(m_dir / "zero");
         // Drive 0 is refused, and the folder does not count as holding a backup.
         Write(m_dir / "zero" / "drive-00.cpd", "x");
         return (m_dir / "zero").string();
       },
       false, true, false, "holds \"drive-00.cpd\""},
      {"a file",
       [&] {
         Write(m_dir / "file", "x");
         return (m_dir / "file").string();
       },
       false, false, false, "is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackupPlace place;
    std::string message;
    const bool accepted = CheckBackupPlace(c.setUp(), place, message);
    EXPECT_EQ(accepted, c.accepted) << message;
    // A refused case checks only its message; there is no place to make a partial folder for.
    if (!c.accepted) {
      EXPECT_NE(message.find(c.error), std::string::npos) << message;
      continue;
    }
    EXPECT_TRUE(place.folder.has_filename());
    EXPECT_EQ(place.exists, c.exists);
    EXPECT_EQ(place.holdsBackup, c.holdsBackup);
    if (c.holdsBackup) {
      EXPECT_EQ(place.heldDrives, std::vector<int>({3}));
    }
    fs::path partial;
    // The partial folder must sit beside the target under the target's name plus ".partial-" and
    // the stamp. Removing it at once keeps it from spilling into the next case.
    ASSERT_TRUE(MakePartialFolder(place, when, partial, message)) << message;
    EXPECT_EQ(partial.parent_path(), place.folder.parent_path());
    EXPECT_EQ(partial.filename().string(),
              place.folder.filename().string() + ".partial-19700101T000000Z");
    fs::remove_all(partial);
  }

  // The current folder could not be renamed under a shell standing in it.
  const fs::path before = fs::current_path();
  // This relies on the "empty" folder made by the second case above.
  fs::current_path(m_dir / "empty");
  BackupPlace place;
  std::string message;
  EXPECT_FALSE(CheckBackupPlace(".", place, message));
  // The current path is restored before the expectation, so TearDown and later tests run from the
  // folder they started in.
  fs::current_path(before);
  EXPECT_NE(message.find("is the current folder"), std::string::npos) << message;
}

TEST_F(BackupPlaceTest, SwapPutsTheNewBackupInPlaceOrLeavesTheOldOne) {
  // Both partial folders below get the same stamp, so the second needs the "-2" suffix.
  const std::chrono::system_clock::time_point when{};
  const fs::path folder = Backup("saved", "old");
  BackupPlace place;
  std::string message;
  ASSERT_TRUE(CheckBackupPlace(folder.string(), place, message)) << message;

  // Two runs in one second get two folders.
  fs::path first;
  fs::path second;
  ASSERT_TRUE(MakePartialFolder(place, when, first, message)) << message;
  ASSERT_TRUE(MakePartialFolder(place, when, second, message)) << message;
  EXPECT_EQ(second.filename().string(), first.filename().string() + "-2");
  EXPECT_EQ(FoldersLeftBeside(folder),
            std::vector<std::string>({first.filename().string(), second.filename().string()}));

  // The second rename fails (its source is gone): the first is undone.
  fs::remove(second);
  // With the new folder gone, the swap must fail, and the old backup must still be in place with
  // only the first partial folder beside it.
  EXPECT_FALSE(PutBackupInPlace(place, second, when, message));
  EXPECT_NE(message.find("cannot rename"), std::string::npos) << message;
  EXPECT_EQ(Read(folder / "drive-03.cpd"), "old");
  EXPECT_EQ(FoldersLeftBeside(folder), std::vector<std::string>({first.filename().string()}));

  // The partial folder holds only this file and no manifest, so a manifest missing after the swap
  // shows that the whole folder was replaced rather than merged.
  Write(first / "drive-03.cpd", "new");
  ASSERT_TRUE(PutBackupInPlace(place, first, when, message)) << message;
  EXPECT_EQ(Read(folder / "drive-03.cpd"), "new");
  EXPECT_FALSE(fs::exists(folder / kManifestName));
  EXPECT_TRUE(FoldersLeftBeside(folder).empty());

  // Into a folder that does not exist: one rename.
  BackupPlace fresh;
  // The target does not exist yet, so the swap is a single rename, and nothing is left beside the
  // target.
  ASSERT_TRUE(CheckBackupPlace((m_dir / "fresh").string(), fresh, message)) << message;
  fs::path partial;
  ASSERT_TRUE(MakePartialFolder(fresh, when, partial, message)) << message;
  ASSERT_TRUE(PutBackupInPlace(fresh, partial, when, message)) << message;
  EXPECT_TRUE(fs::is_directory(m_dir / "fresh"));
  EXPECT_TRUE(FoldersLeftBeside(m_dir / "fresh").empty());
}

}  // namespace
}  // namespace velmora
