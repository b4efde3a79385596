/*
 * Tests the parameter-file layer: writing a drive's 32 values as CRLF text under a ".cpd" name,
 * reading such text into a result, applying that result to a DriveSettingsTable only when its
 * status is Ok, and judging read values against per-parameter limits. Each test works in a fresh
 * temporary folder made in SetUp and removed in TearDown, and compares against fixture files in
 * the params fixtures folder. Global operator new and delete are replaced so that one test can
 * measure the largest single allocation a read makes. Damaged and unusual inputs are checked for
 * their exact message and for leaving the drive's stored values untouched.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core/params/DriveSettings.h"
#include "core/params/ParameterFile.h"
#include "tests/common/FileBytes.h"
#include "tests/common/TempDir.h"

// GCC takes the replaced delete's free() of memory from the replaced new for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// The largest single allocation since the last reset, to see what reading a file costs.
std::atomic<std::size_t> g_largestAllocation{0};

// Every form of the single-object new is replaced (the nothrow one too, which core uses), so
// that each allocation comes from malloc and the replaced deletes may free it.
static void* RecordedAllocation(std::size_t size) {
  // Holds the current record. On failure compare_exchange_weak reloads seen, so the loop ends once
  // size no longer exceeds the record or the swap succeeds, and a larger record set meanwhile is
  // never lowered.
  std::size_t seen = g_largestAllocation.load();
  while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
  }
  // A zero-byte request asks malloc for one byte, so that a valid new of size zero does not get
  // the null pointer malloc(0) may return and then throw bad_alloc.
  return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size) {
  // Returns the malloc'd block, or throws when malloc fails, as the throwing form must.
  if (void* p = RecordedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // Hands malloc's null straight back on failure, as the nothrow form allows.
  return RecordedAllocation(size);
}
// Both deletes use free() to match the malloc behind every replaced new; the sized form ignores
// its size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace velmora {
namespace {

namespace fs = std::filesystem;

using ::velmora::testing::Slurp;
using ::velmora::testing::Spit;

// Fixtures live in the "params" subfolder of the build-supplied VELMORA_FIXTURES_DIR.
fs::path Fixture(const char* name) { return fs::path(VELMORA_FIXTURES_DIR) / "params" / name; }

class ParamsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh folder per test keeps one test's files out of another's directory counts.
    m_dir = velmora::testing::MakeTempDir("velmora-params-");
    ASSERT_FALSE(m_dir.empty());
  }
  void TearDown() override {
    // Removes the folder with everything written into it, including anything a failed write
    // leaves.
    fs::remove_all(m_dir);
  }

  // Reads `path` and, when it is sound, applies it to `drive` as the dialog does.
  ParameterFileReadResult Load(const fs::path& path, int drive) {
    ParameterFileReadResult result = ReadParameterFile(path.string());
    if (result.status == ParameterFileStatus::Ok) {
      // ApplyParameterFile hands each applied number and value to the callback, which stores it
      // for the given drive; a Damaged or CannotOpen result skips this, so such files never reach
      // settings.
      ApplyParameterFile(result.data, [this, drive](int n, std::int32_t v) {
        StoreParameterValue(settings, drive, n, v);
      });
    }
    return result;
  }

  // Drive 9 gets values that differ from every default, so that nothing passes by accident.
  void FillDistinct(int drive) {
    for (int n = 0; n < kParameterCount; ++n) {
      // Parameter 0 gets 4, logic parameters get 1, and every other number n gets -1000*n-7 (5
      // gives -5007), so no two numeric values match and a swapped or dropped parameter shows up.
      const ParameterSlot slot = ParameterSlotFor(n);
      StoreParameterValue(settings, drive, n,
                          n == 0                                ? 4
                          : slot.place == ParameterPlace::Logic ? 1
                                                                : -1000 * n - 7);
    }
  }

  // The values a drive's file is written from.
  auto FromDrive(int drive) const {
    // The lambda reads settings when called, so values stored after it is made are still the ones
    // written.
    return [this, drive](int n) { return ReadParameterValue(settings, drive, n); };
  }

  fs::path m_dir;
  // Zero-initialised; tests either reset it or fill only the drive they use.
  DriveSettingsTable settings{};
};

TEST_F(ParamsFile, DefaultsWriteByteForByte) {
  ApplyParameterDefaults(settings, 3);
  // The chosen name "d" has no extension, so the written path gains ".cpd".
  const ParameterFileWriteResult written = WriteParameterFile((m_dir / "d").string(), FromDrive(3));
  ASSERT_TRUE(written.ok) << written.message;
  EXPECT_EQ(written.path, (m_dir / "d.cpd").string());
  // Drive 3 holds defaults, so the file must match the stored fixture byte for byte.
  EXPECT_EQ(Slurp(written.path), Slurp(Fixture("defaults.cpd")));
}

TEST_F(ParamsFile, LineFormat) {
  StoreParameterValue(settings, 3, 13, -134217727);
  const std::string text = FormatParameterFile(FromDrive(3));
  // The first 41 characters are the two header comment lines and the count line, each with CRLF:
  // 12 + 23 + 6 = 41.
  EXPECT_EQ(text.substr(0, 41), "#PARAMETER\r\n#MAX PARAMETER NUMBER\r\nM:32\r\n");
  // Each data line pads the number to two columns and the value to ten, then ";", two tabs and a
  // comment; -134217727 fills the ten columns exactly.
  EXPECT_NE(text.find("\r\n13:-134217727;\t\t#S/W Limit-\r\n"), std::string::npos);
  // Drive 3 was never filled, so parameter 0 is written as a zero right-aligned in its ten
  // columns.
  EXPECT_NE(text.find("\r\n 0:         0;\t\t#Pulse Revolution\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(ParamsFile, RoundTripRestoresEveryValue) {
  FillDistinct(9);
  const auto written = WriteParameterFile((m_dir / "all.cpd").string(), FromDrive(9));
  ASSERT_TRUE(written.ok) << written.message;
  // Drive 10 starts from defaults, so every matching value below must have come from the file.
  ApplyParameterDefaults(settings, 10);
  const auto read = Load(written.path, 10);
  ASSERT_EQ(read.status, ParameterFileStatus::Ok) << read.message;
  EXPECT_EQ(read.data.count, 32);
  for (int n = 0; n < kParameterCount; ++n) {
    EXPECT_EQ(ReadParameterValue(settings, 10, n), ReadParameterValue(settings, 9, n)) << n;
  }
  // Written again from the copy: the same bytes.
  const auto again = WriteParameterFile((m_dir / "again.cpd").string(), FromDrive(10));
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(Slurp(again.path), Slurp(written.path));
}

TEST_F(ParamsFile, DamagedFilesChangeNothing) {
  // Each fixture is paired with its exact damage message; the bracket holds the count read so far
  // and, for a bad parameter number, that number and its index among the data lines, as in 40/5.
  struct Case {
    const char* fixture;
    const char* message;
  } cases[] = {
      {"count_0.cpd", "파일이 손상되어 열수 없습니다.[0]"},
      {"count_33.cpd", "파일이 손상되어 열수 없습니다.[33]"},
      {"count_minus1.cpd", "파일이 손상되어 열수 없습니다.[-1]"},
      {"number_40.cpd", "파일이 손상되어 열수 없습니다.[32,40/5]"},
      {"number_minus1.cpd", "파일이 손상되어 열수 없습니다.[32,-1/2]"},
      {"no_count_line.cpd", "파일이 손상되어 열수 없습니다.[0]"},
      {"missing_line.cpd", "파일이 손상되어 열수 없습니다.[32]"},
      {"empty.cpd", "파일이 손상되어 열수 없습니다.[0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    // Refilled for every case, so each case starts from the same distinct values and a partial
    // apply would differ from before.
    FillDistinct(9);
    const auto before = settings[9].group1Values;
    const auto result = Load(Fixture(c.fixture), 9);
    EXPECT_EQ(result.status, ParameterFileStatus::Damaged);
    EXPECT_EQ(result.message, c.message);
    // Unchanged values show that a damaged file is refused whole rather than applied up to its
    // first fault.
    EXPECT_EQ(settings[9].group1Values, before);
  }
}

TEST_F(ParamsFile, ReadingRules) {
  const std::string head = "#PARAMETER\r\n#MAX PARAMETER NUMBER\r\n";
  std::string full;
  // Builds 32 data lines "n:n+1", so without later lines parameter 0 reads 1 and parameter 31
  // reads 32.
  for (int n = 0; n < 32; ++n) full += std::to_string(n) + ":" + std::to_string(n + 1) + ";\r\n";

  // The cases show that a parameter 0 above 15 or below 0 is stored as 11, that a later line for a
  // number replaces an earlier one, that header lines are optional, that the count line may follow
  // the data, and that a lone CR inside a line is removed, so "1:\r2\r3;" gives 23.
  struct Case {
    const char* what;
    std::string text;
    int number;
    std::int32_t expected;
  } cases[] = {
      {"param 0 of 16 becomes 11", head + "M:32\r\n" + full + "0:16\r\n", 0, 11},
      {"param 0 of -1 becomes 11", head + "M:32\r\n" + full + "0:-1\r\n", 0, 11},
      {"blank and whitespace lines are skipped", head + "M:32\r\n\r\n \t\r\n" + full + "\n", 0, 1},
      {"a later line replaces an earlier one", head + "M:32\r\n" + full + "5:77;\r\n", 5, 77},
      {"a last line with its ';' and a comment but no line end", "M:32\r\n" + full + "7:-8;\t#x", 7, -8},
      {"the 32-bit extremes", "M:32\r\n" + full + "12:-2147483648;\r\n13:+2147483647 ;\r\n", 13,
       2147483647},
      {"count 5 applies 0 ... 4", head + "M:5\r\n" + full, 4, 5},
      {"count 5 leaves 5 alone", head + "M:5\r\n" + full, 5, -999},
      {"LF-only lines and a count line after the data", full + "M:32", 31, 32},
      {"number 32 is kept but never applied", "M:32\r\n" + full + "32:5\r\n", 31, 32},
      {"CR inside a line is dropped", "M:3\r\n0:1\r\n1:\r2\r3;\r\n2:3\r\n", 1, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets every drive, then puts -999 in parameter 5 of drive 1, so the "count 5" cases can
    // show that only numbers 0 to 4 are applied.
    settings = {};
    StoreParameterValue(settings, 1, 5, -999);
    const fs::path path = m_dir / "case.cpd";
    Spit(path, c.text);
    const auto result = Load(path, 1);
    ASSERT_EQ(result.status, ParameterFileStatus::Ok) << result.message;
    EXPECT_EQ(ReadParameterValue(settings, 1, c.number), c.expected);
  }
}

// The dialog marks every value a file gives outside its limits, judged as the file writes it
// and against the file's own pulses per revolution; numbers the file leaves alone keep their
// mark.
TEST_F(ParamsFile, MarksValuesOutsideLimits) {
  std::string sound;  // every value at its lower limit, 4000 pulses per revolution
  for (int n = 0; n < 32; ++n) {
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    // Fills lower and upper through the reference arguments for number n at resolution 7, the
    // value the file gives parameter 0.
    ParameterLimitsForResolution(n, 7, lower, upper);
    sound += std::to_string(n) + ":" + std::to_string(n == 0 ? 7 : lower) + ";\r\n";
  }
  // Limits follow the file's own parameter 0: 1:500000 passes once 0:11 is given, while 1:200001
  // fails against 4000 pulses, and an index of 16 is judged as written, not as the 11 it would be
  // stored as.
  struct Case {
    const char* what;
    std::string text;
    std::vector<int> marked;
  } cases[] = {
      {"all within", "M:32\r\n" + sound, {}},
      {"max speed above 50 x 4000", "M:32\r\n" + sound + "1:200001;\r\n", {1}},
      {"max speed within 50 x 10000", "M:32\r\n" + sound + "0:11;\r\n1:500000;\r\n", {}},
      {"accel 0 and org torque 101", "M:32\r\n" + sound + "3:0;\r\n30:101;\r\n", {3, 30}},
      {"index 16, stored as 11", "M:32\r\n" + sound + "0:16;\r\n", {0}},
      {"logic flag 2 and 256", "M:32\r\n" + sound + "9:2;\r\n10:256;\r\n", {9, 10}},
      // Parameter 25 carries a mark from an earlier file in every case.
      {"past the count is not applied", "M:5\r\n" + sound + "20:9;\r\n", {25}},
      {"a short file keeps the marks it does not touch", "M:2\r\n" + sound + "1:9999999;\r\n",
       {1, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings = {};
    const fs::path path = m_dir / "case.cpd";
    Spit(path, c.text);
    const auto result = ReadParameterFile(path.string());
    ASSERT_EQ(result.status, ParameterFileStatus::Ok) << result.message;
    std::array<bool, kParameterCount> outside{};
    // Parameter 25 starts marked; "all within" clears it because 25 is inside the count and within
    // limits, while counts of 5 and 2 never apply 25 and so leave its mark.
    outside[25] = true;  // left by an earlier file
    // Works on the read data and the mark array alone, so settings play no part here.
    MarkValuesOutsideLimits(result.data, outside);
    std::vector<int> marked;
    for (int n = 0; n < kParameterCount; ++n)
      if (outside[n]) marked.push_back(n);
    EXPECT_EQ(marked, c.marked);
  }
}

TEST_F(ParamsFile, HostileFilesStayBounded) {
  // A huge comment line is skipped like any other; an over-long data line keeps its start.
  std::string text = "#" + std::string(3 << 20, 'x');
  Spit(m_dir / "big.cpd", text);
  const auto big = ReadParameterFile((m_dir / "big.cpd").string());
  EXPECT_EQ(big.status, ParameterFileStatus::Damaged);
  EXPECT_EQ(big.message, "파일이 손상되어 열수 없습니다.[0]");

  // The value line ends in 100000 spaces; only its start is kept, and that start already holds the
  // whole "0:3;".
  std::string longLine = "M:1\r\n0:3;" + std::string(100000, ' ') + "\r\n";
  Spit(m_dir / "long.cpd", longLine);
  const auto parsed = ReadParameterFile((m_dir / "long.cpd").string());
  ASSERT_EQ(parsed.status, ParameterFileStatus::Ok);
  EXPECT_EQ(parsed.data.values[0], 3);
}

TEST_F(ParamsFile, ReadingTakesTheMemoryTheFileNeeds) {
  const fs::path path = Fixture("defaults.cpd");
  // Reset just before the read so that allocations made earlier by gtest or other tests are not
  // counted.
  g_largestAllocation = 0;
  const auto result = ReadParameterFile(path.string());
  const std::size_t largest = g_largestAllocation;
  ASSERT_EQ(result.status, ParameterFileStatus::Ok);
  // The bound grows with the file's size, so a reader that allocates a large buffer whatever the
  // file's size fails here.
  EXPECT_LT(largest, 4 * fs::file_size(path)) << "not the whole size bound for a small file";
}

TEST_F(ParamsFile, HostileFilesApplyNothing) {
  // 2000 spaces push whatever follows them past the part of a line the reader keeps.
  const std::string pad(2000, ' ');
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"binary junk without a count line", std::string("\x00\x01\xff\xfe\n\x7f:\x80\n", 9),
       "파일이 손상되어 열수 없습니다.[0]"},
      {"a count line of junk", "M\xff\xfe:\x01\r\n0:1\r\n", "파일이 손상되어 열수 없습니다.[0]"},
      {"a number with spaces around it", "M:32\r\n 40 : 1;\r\n", "파일이 손상되어 열수 없습니다.[32,40/0]"},
      {"a number past 32 bits", "M:1\n99999999999:1\n",
       "파일이 손상되어 열수 없습니다.[1,2147483647/0]"},
      {"the first bad line wins", "0:1\n33:1\nM:40\n", "파일이 손상되어 열수 없습니다.[0,33/1]"},
      {"a value that runs past the line bound", "M:1\n0:" + pad + "5;\n",
       "파일이 손상되어 열수 없습니다.[1]"},
      {"a number that runs past the line bound", "M:1\n" + pad + "0:5\n",
       "파일이 손상되어 열수 없습니다.[1]"},
      {"a count that runs past the line bound", "M:" + pad + "1\n0:1\n",
       "파일이 손상되어 열수 없습니다.[0]"},
  };
  // The cases show that the first bad line decides the message even before any count line is seen,
  // giving [0,33/1], and that a number past 32 bits is reported as 2147483647.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillDistinct(9);
    // The whole record is copied so that all three value groups can be compared after the failed
    // load.
    const DriveSettingsRecord before = settings[9];
    Spit(m_dir / "hostile.cpd", c.text);
    const auto result = Load(m_dir / "hostile.cpd", 9);
    EXPECT_EQ(result.status, ParameterFileStatus::Damaged);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(settings[9].group1Values, before.group1Values);
    EXPECT_EQ(settings[9].group2Values, before.group2Values);
    EXPECT_EQ(settings[9].logicFlags, before.logicFlags);
  }

  // Signs and spaces around numbers are read as numbers; a long comment after a whole value
  // and a long comment line are harmless.
  Spit(m_dir / "loose.cpd", "#" + pad + "\nM: 3\r\n +0 :  +3 ;" + pad + "\r\n1:-12\n2 :\t7 ;");
  const auto loose = ReadParameterFile((m_dir / "loose.cpd").string());
  ASSERT_EQ(loose.status, ParameterFileStatus::Ok) << loose.message;
  EXPECT_EQ(loose.data.values[0], 3);
  EXPECT_EQ(loose.data.values[1], -12);
  EXPECT_EQ(loose.data.values[2], 7);
}

// Damage a file the tool wrote in the ways that files get damaged: each is refused whole.
TEST_F(ParamsFile, NumbersMustBeWholeNumbers) {
  // Starts from the bytes the writer produces, so each case is one small edit of a good file.
  const std::string good = Slurp(Fixture("defaults.cpd"));
  const auto edited = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    // Only the first occurrence is edited; the check below flags a case whose text the fixture no
    // longer contains.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // "31:      5000;" is 14 characters, so +13 keeps the digits but drops the ";": a last line with
  // no line end must still have its ";". The cases below cut at +11, leaving "31:      50", at +3,
  // leaving "31:", and at +1, leaving only "3", which is no data line and is reported with the
  // count alone.
  const std::string cutAt31 = good.substr(0, good.find("31:      5000;") + 13);
  const std::string line3 = " 3:       100;";
  // An error inside a value names its line, as [32,3/3], while a bad number, a missing colon, any
  // NUL byte, a blank line, or a duplicate that leaves one of the 32 unset is reported with the
  // count alone.
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"a value cut short on the last line", cutAt31, "파일이 손상되어 열수 없습니다.[32,31/31]"},
      {"a value cut to its first digits", good.substr(0, good.find("31:      5000;") + 11),
       "파일이 손상되어 열수 없습니다.[32,31/31]"},
      {"a line cut after its number", good.substr(0, good.find("31:") + 3),
       "파일이 손상되어 열수 없습니다.[32,31/31]"},
      {"a line cut inside its number", good.substr(0, good.find("31:") + 1),
       "파일이 손상되어 열수 없습니다.[32]"},
      {"a letter O for a zero", edited(line3, " 3:       1O0;"), "파일이 손상되어 열수 없습니다.[32,3/3]"},
      {"a letter after the value", edited(line3, " 3:      100x;"), "파일이 손상되어 열수 없습니다.[32,3/3]"},
      {"two numbers in one value", edited(line3, " 3:    10 000;"), "파일이 손상되어 열수 없습니다.[32,3/3]"},
      {"a sign apart from its digits", edited(line3, " 3:      - 10;"), "파일이 손상되어 열수 없습니다.[32,3/3]"},
      {"no value at all", edited(line3, " 3:          ;"), "파일이 손상되어 열수 없습니다.[32,3/3]"},
      {"a second colon after the value", edited(line3, " 3:       100:1;"),
       "파일이 손상되어 열수 없습니다.[32,3/3]"},
      {"a value past 32 bits", edited(line3, " 3:2147483648;"), "파일이 손상되어 열수 없습니다.[32,3/3]"},
      {"a value below 32 bits", edited(line3, " 3:-2147483649;"), "파일이 손상되어 열수 없습니다.[32,3/3]"},
      {"a letter in the number", edited(line3, " O:       100;"), "파일이 손상되어 열수 없습니다.[32]"},
      {"two numbers before the colon", edited(line3, "1 3:       100;"), "파일이 손상되어 열수 없습니다.[32]"},
      {"a line without a colon", edited(line3, "garbage"), "파일이 손상되어 열수 없습니다.[32]"},
      {"a NUL in a value", edited(line3, std::string(" 3:       1\0" "0;", 14)),
       "파일이 손상되어 열수 없습니다.[32]"},
      {"a NUL in a comment", edited("#Axis Acc Time", std::string("#Axis\0Acc Time", 14)),
       "파일이 손상되어 열수 없습니다.[32]"},
      {"a run of NULs after the last line", good + std::string(512, '\0'),
       "파일이 손상되어 열수 없습니다.[32]"},
      {"a count that is not a whole number", edited("M:32", "M:3x"), "파일이 손상되어 열수 없습니다.[0]"},
      {"a blank line in place of parameter 0", edited(" 0:        11;\t\t#Pulse Revolution", ""),
       "파일이 손상되어 열수 없습니다.[32]"},
      {"a duplicate in place of parameter 5", edited(" 5:       100;", " 4:       100;"),
       "파일이 손상되어 열수 없습니다.[32]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillDistinct(9);
    const DriveSettingsRecord before = settings[9];
    Spit(m_dir / "damaged.cpd", c.text);
    const auto result = Load(m_dir / "damaged.cpd", 9);
    EXPECT_EQ(result.status, ParameterFileStatus::Damaged);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(settings[9].group1Values, before.group1Values);
    EXPECT_EQ(settings[9].group2Values, before.group2Values);
    EXPECT_EQ(settings[9].logicFlags, before.logicFlags);
  }
}

TEST_F(ParamsFile, ValuesAreJudgedAsTheFileWritesThem) {
  std::string full;
  for (int n = 0; n < 32; ++n) {
    // With 4000 pulses, parameter 1 at 200000 sits exactly on its upper limit, as the fault cases
    // below show, so one more is outside.
    const char* value = n == 0 ? "7" : n == 1 ? "200000" : n == 30 ? "50" : "1";  // 7: 4000 pulses
    full += std::to_string(n) + ":" + value + ";\n";
  }
  // A fault holds the number, the value as written and that number's limits; parameter 0 is judged
  // against 0..15 before any storing rule, logic flags against 0..1 on the whole value so 256 is
  // outside, and of several faults the lowest number wins even when its line comes later.
  struct Case {
    const char* what;
    std::string text;
    bool faulty;
    ParameterValueFault fault;
  } cases[] = {
      {"parameter 0 of 99 (stored it would be 11)", "M:32\n" + full + "0:99;\n", true, {0, 99, 0, 15}},
      {"parameter 0 of -1", "M:32\n" + full + "0:-1;\n", true, {0, -1, 0, 15}},
      {"a logic flag of 257 (its low byte is 1)", "M:32\n" + full + "9:257;\n", true, {9, 257, 0, 1}},
      {"a logic flag of 256 (its low byte is 0)", "M:32\n" + full + "28:256;\n", true, {28, 256, 0, 1}},
      {"max speed over 50 x the file's 4000 pulses", "M:32\n" + full + "1:200001;\n", true,
       {1, 200001, 1, 200000}},
      {"jog speed over the file's limit", "M:32\n" + full + "6:200001;\n", true, {6, 200001, 1, 200000}},
      {"the first fault in number order", "M:32\n" + full + "20:5;\n3:0;\n", true, {3, 0, 1, 9999}},
      {"every value within its limits", "M:32\n" + full, false, {}},
      {"a fault past the count is never applied", "M:5\n" + full + "9:257;\n", false, {}},
      {"number 32 is never applied", "M:32\n" + full + "32:-5;\n", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // ParseParameterFile takes the text directly, so no file is written for these cases.
    const ParameterFileReadResult read = ParseParameterFile(c.text);
    ASSERT_EQ(read.status, ParameterFileStatus::Ok) << read.message;
    const auto fault = FirstValueOutsideLimits(read.data);
    ASSERT_EQ(fault.has_value(), c.faulty);
    if (!fault) continue;
    EXPECT_EQ(fault->number, c.fault.number);
    EXPECT_EQ(fault->value, c.fault.value);
    EXPECT_EQ(fault->lower, c.fault.lower);
    EXPECT_EQ(fault->upper, c.fault.upper);
  }
}

TEST_F(ParamsFile, UnopenableFilesAreReported) {
  // A missing file and a folder both count as unopenable, each with a message.
  for (const fs::path& path : {m_dir / "missing.cpd", m_dir}) {
    const auto result = ReadParameterFile(path.string());
    EXPECT_EQ(result.status, ParameterFileStatus::CannotOpen) << path;
    EXPECT_FALSE(result.message.empty());
  }
}

TEST_F(ParamsFile, ExtensionRule) {
  struct Case {
    const char* chosen;
    const char* written;
  } cases[] = {
      {"a", "a.cpd"}, {"a.cpd", "a.cpd"}, {"a.CPD", "a.CPD.cpd"}, {"acpd", "acpd"}, {"a.cp", "a.cp.cpd"},
  };
  // ".cpd" is added unless the name already ends in lowercase "cpd": "acpd" and "a.cpd" are kept,
  // while "a.CPD" and "a.cp" gain the extension.
  for (const Case& c : cases) EXPECT_EQ(ParameterFilePath(c.chosen), c.written);

  ApplyParameterDefaults(settings, 1);
  // "Axis.CPD" gets ".cpd" added, so only "Axis.CPD.cpd" appears.
  const auto written = WriteParameterFile((m_dir / "Axis.CPD").string(), FromDrive(1));
  ASSERT_TRUE(written.ok);
  EXPECT_TRUE(fs::exists(m_dir / "Axis.CPD.cpd"));
  EXPECT_FALSE(fs::exists(m_dir / "Axis.CPD"));
}

TEST_F(ParamsFile, FailedWritesLeaveTheOldFile) {
  ApplyParameterDefaults(settings, 1);
  // No such folder; a folder in the way of the target.
  const auto noFolder = WriteParameterFile((m_dir / "nope" / "x.cpd").string(), FromDrive(1));
  EXPECT_FALSE(noFolder.ok);
  // The failure message names the file being written.
  EXPECT_NE(noFolder.message.find("x.cpd"), std::string::npos);
  fs::create_directory(m_dir / "dir.cpd");
  // A folder already holding the target name makes the write fail, and the folder survives it.
  const auto onFolder = WriteParameterFile((m_dir / "dir.cpd").string(), FromDrive(1));
  EXPECT_FALSE(onFolder.ok);
  EXPECT_TRUE(fs::is_directory(m_dir / "dir.cpd"));

  // A write that fails half way (the file size limit stands in for a full disk): the file
  // that was there keeps its bytes and no temporary file is left behind.
  const fs::path target = m_dir / "keep.cpd";
  Spit(target, "old contents\r\n");
#ifndef _WIN32  // the file size limit is POSIX's
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignoring it makes
  // the write return an error instead.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // 100 bytes is less than a whole parameter file, so the write fails partway through.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto full = WriteParameterFile(target.string(), FromDrive(1));
  // Limit and handler are restored before the checks, so later writes run without the limit.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(full.ok);
  EXPECT_FALSE(full.message.empty());
  EXPECT_EQ(Slurp(target), "old contents\r\n");
  int entries = 0;
  // Counts regular files only; dir.cpd is a folder, so the single file must be keep.cpd with no
  // temporary file beside it.
  for (const auto& entry : fs::directory_iterator(m_dir)) entries += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1);
#endif

  // And a good write replaces it completely.
  const auto good = WriteParameterFile(target.string(), FromDrive(1));
  ASSERT_TRUE(good.ok) << good.message;
  // Drive 1 holds defaults, so the replacement must equal the defaults fixture.
  EXPECT_EQ(Slurp(target), Slurp(Fixture("defaults.cpd")));
}

}  // namespace
}  // namespace velmora
