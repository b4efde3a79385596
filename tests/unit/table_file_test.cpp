// The 64-byte table record, the motion table file (writer, character reader, damaged files) and
// the list texts of one item.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "core/table/MotionTableFile.h"
#include "core/table/PosTable.h"
#include "core/table/TableList.h"
#include "tests/common/FileBytes.h"
#include "tests/common/TempDir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using ::velmora::testing::Slurp;
using ::velmora::testing::Spit;
using Table = std::array<PosTableItem, kPosTableSize>;

// Compares the raw bytes of two items, reserved ones included, so a change to any byte shows up
// and not only a change to a named field.
bool SameBytes(const PosTableItem& a, const PosTableItem& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every item a different pattern, so that a field landing in the wrong place shows.
Table Patterned() {
  // Each byte is set to i*7 + k*13 + 1 and wraps modulo 256. For example, item 0 reads 1, 14, 27,
  // … and item 1 starts at 8, so the same field differs from one item to the next.
  Table t;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Writes 64 bytes through a byte pointer into each item, the same size the record test below
    // copies into one item.
    auto* b = reinterpret_cast<std::uint8_t*>(&t[i]);
    for (int k = 0; k < 64; ++k) b[k] = static_cast<std::uint8_t>(i * 7 + k * 13 + 1);
  }
  return t;
}

std::string Row(int item, const char* cmd, const std::string& rest = "") {
  char head[32];
  // The item number is right-aligned in 3 places and the command in 6, each followed by a space,
  // so Row(3, "1") starts with "  3      1 ". The row always ends in CR LF, as the writer's rows
  // do.
  std::snprintf(head, sizeof head, "%3d %6s ", item, cmd);
  return head + rest + "\r\n";
}

// Checks the key, offset and width of every entry of PosTableFields in order, then reads each
// field's value from the bytes as little-endian.
TEST(TableRecord, FieldsLieAtTheirOffsetsInFileOrder) {
  const struct {
    const char* key;
    std::size_t offset;
    int width;
    bool isSigned;
  } expected[] = {
      {"CMD", 16, 2, false},     {"POS", 0, 4, true},        {"LOWPPS", 4, 4, true},
      {"HIGHPPS", 8, 4, true},   {"ACCEL", 12, 2, false},    {"DECEL", 14, 2, false},
      {"DELAY", 18, 2, false},   {"CONTINU", 20, 2, false},  {"JPTABLE", 22, 2, false},
      {"CONJPT0", 24, 2, false}, {"CONJPT1", 26, 2, false},  {"CONJPT2", 28, 2, false},
      {"LOOPCNT", 30, 2, false}, {"LOOPJPT", 32, 2, false},  {"PTMODE", 34, 2, false},
      {"LOOPCLR", 36, 2, false}, {"CHKINP", 38, 2, false},   {"TRIG-P", 40, 4, true},
      {"TRIG-T", 44, 2, false},  {"P-RATIO", 46, 2, false},  {"P-SPEED", 48, 4, true},
      {"P-POS", 52, 4, true},    {"P-MODE", 56, 2, false},
  };
  // Ties the row count of this table to kPosTableFieldCount, so a field added to PosTableFields
  // without a row here stops the build.
  static_assert(std::size(expected) == kPosTableFieldCount);
  std::uint8_t bytes[64];
  // Every byte is 0x80 plus its offset, so all 64 differ and carry the high bit, which makes a
  // misplaced field or a missing sign extension visible.
  for (int k = 0; k < 64; ++k) bytes[k] = static_cast<std::uint8_t>(0x80 + k);
  PosTableItem item;
  std::memcpy(&item, bytes, 64);
  for (int f = 0; f < kPosTableFieldCount; ++f) {
    const auto& e = expected[f];
    const PosTableField& field = PosTableFields[f];
    EXPECT_STREQ(field.key, e.key);
    EXPECT_EQ(field.offset, e.offset) << e.key;
    EXPECT_EQ(field.width, e.width) << e.key;
    std::int64_t little = 0;
    // Builds the value from the highest byte down. For POS at offset 0 with width 4, the bytes
    // 0x80 0x81 0x82 0x83 give 0x83828180.
    for (int b = e.width - 1; b >= 0; --b) little = little << 8 | bytes[e.offset + b];
    // A signed 4-byte field is taken as int32, so 0x83828180 becomes negative. The 2-byte fields
    // stay positive.
    if (e.isSigned) little = static_cast<std::int32_t>(static_cast<std::uint32_t>(little));
    EXPECT_EQ(FieldValue(item, field), little) << e.key;
  }
  // The named members are the same bytes.
  EXPECT_EQ(item.cmd, 0x9190);
  EXPECT_EQ(static_cast<std::uint32_t>(item.pos), 0x83828180u);
  // P-MODE at offset 56 gives 0xB9B8. reserved[0] is byte 58 and reserved[5] is byte 63, the last
  // byte of the record.
  EXPECT_EQ(item.pMode, 0xB9B8);
  EXPECT_EQ(item.reserved[0], 0xBA);
  EXPECT_EQ(item.reserved[5], 0xBF);
}

TEST(TableFile, WriterColumnsAndTrailingSpace) {
  Table t{};
  t[3].cmd = kNoTableCommand;
  t[3].pos = -200;
  t[3].jpTable = 0xFFFF;
  // Only 4 items are written, so the text has two header lines and rows 0 to 3 and nothing more.
  const std::string text = FormatMotionTableFile(t.data(), 4);
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  // getline drops the LF and leaves the CR, so each line of the file ends in CR LF.
  EXPECT_EQ(line, "#Motion Pattern\r");
  std::getline(lines, line);
  EXPECT_EQ(line.substr(0, 22), "#No    CMD        POS ");
  EXPECT_EQ(line.substr(line.size() - 12), "    P-MODE \r");
  // After the two header lines, four more reads land on the row of item 3.
  for (int i = 0; i < 4; ++i) std::getline(lines, line);
  // Columns are 4 wide for the item, 7 for CMD and 11 for every later field, each a right-aligned
  // number followed by a space.
  EXPECT_EQ(line.substr(0, 4 + 7 + 11), "  3  65535       -200 ");
  // jpTable 0xFFFF is written as the unsigned value 65535.
  EXPECT_NE(line.find("      65535 "), std::string::npos);
  // 4 + 7, then POS and the 21 fields after it at 11 each, plus the CR. The trailing space of the
  // last field stays in the line.
  EXPECT_EQ(line.size(), 4 + 7 + 22 * 11 + 1u);
  EXPECT_EQ(line.back(), '\r');
  EXPECT_FALSE(std::getline(lines, line));
}

TEST(TableFile, WriteThenReadGivesTheSameFields) {
  Table source = Patterned();
  source[0].cmd = kNoTableCommand;
  // The extremes of the signed and unsigned ranges, plus -1 and 0, must come back unchanged.
  source[1].pos = std::numeric_limits<std::int32_t>::min();
  source[1].pSpeed = std::numeric_limits<std::int32_t>::max();
  source[1].accel = 0xFFFF;
  source[2].pos = -1;
  source[2].loopJpt = 0;
  const std::string text = FormatMotionTableFile(source.data(), 256);

  Table target{};
  const MotionTableFileReadResult r = ParseMotionTableFile(text, target);
  ASSERT_EQ(r.status, MotionTableFileStatus::Ok) << r.message;
  EXPECT_EQ(r.count, 256);
  for (std::size_t i = 0; i < kPosTableSize; ++i) {
    PosTableItem expected = source[i];
    // The reserved bytes are not written, so the reader leaves them as they were in the zeroed
    // target.
    std::memset(expected.reserved, 0, sizeof expected.reserved);  // not in the file
    EXPECT_TRUE(SameBytes(target[i], expected)) << "item " << i;
  }
}

// A whole row as the writer makes it: CMD, POS, then ACCEL and DECEL 1 and the rest 0.
std::string FullRow(int item, const std::string& cmd = "1", const std::string& pos = "10") {
  // POS, LOWPPS, HIGHPPS, ACCEL and DECEL come in file order after CMD. Dropping the CR LF lets
  // the 17 zero fields from index 6 to 22 be appended, giving 23 numbers after the item number.
  std::string row = Row(item, cmd.c_str(), pos + " 0 0 1 1");
  row.resize(row.size() - 2);
  for (int f = 6; f < kPosTableFieldCount; ++f) row += " 0";
  return row + " \r\n";
}

// Both lines begin with '#', so the reader takes them as comments, and the shortened column line
// is never checked against the columns.
const std::string kHeader = "#Motion Pattern\r\n#No    CMD        POS\r\n";

TEST(TableFile, ReaderAcceptsWhatTheFormatAllows) {
  struct Case {
    const char* name;
    std::string text;
    int count;
    int item;
    std::uint16_t cmd;
    std::int32_t pos;
  };
  // The cases fix what the reader allows: 65535 as no command, negative values, bare LF line ends,
  // tabs and runs of blanks, a missing trailing space, and comments or blank lines between rows.
  const Case cases[] = {
      {"command 65535 is no command", kHeader + FullRow(0) + FullRow(1, "65535", "100"), 2, 1,
       0xFFFF, 100},
      {"negative position", kHeader + FullRow(0, "1", "-200"), 1, 0, 1, -200},
      {"LF line ends", "0 2 7 0 0 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", 1, 0, 2, 7},
      {"tabs, several spaces, no space before the line end",
       "0\t3  -5 0 0 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\r\n", 1, 0, 3, -5},
      {"comments and blank lines anywhere, 8-bit comment text",
       "# a\r\n\r\n  \r\n" + FullRow(0, "4") + "#\xb8\xf0\xc5\xcd 9 9\r\n" + FullRow(1, "5", "6"), 2,
       1, 5, 6},
  };
  for (const Case& c : cases) {
    Table t{};
    const MotionTableFileReadResult r = ParseMotionTableFile(c.text, t);
    ASSERT_EQ(r.status, MotionTableFileStatus::Ok) << c.name << ": " << r.message;
    EXPECT_EQ(r.count, c.count) << c.name;
    EXPECT_EQ(t[c.item].cmd, c.cmd) << c.name;
    EXPECT_EQ(t[c.item].pos, c.pos) << c.name;
  }
}

// A file with rows 0 to 9 fills only items 0 to 9 and sets the count to 10. Items 10 to 255 keep
// their patterned bytes.
TEST(TableFile, RowsZeroToNineLeaveTheRestUnchanged) {
  const Table before = Patterned();
  Table zero{};
  const std::string text = FormatMotionTableFile(zero.data(), 10);
  Table t = before;
  const MotionTableFileReadResult r = ParseMotionTableFile(text, t);
  ASSERT_EQ(r.status, MotionTableFileStatus::Ok);
  EXPECT_EQ(r.count, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(t[i].cmd, 0) << i;
  for (std::size_t i = 10; i < kPosTableSize; ++i) EXPECT_TRUE(SameBytes(t[i], before[i])) << i;
}

// Bytes that are no text: a fixed pseudo-random run, the same on every run.
std::string RandomBytes(std::size_t size) {
  std::string bytes;
  // A fixed seed and xorshift steps of 13, 17 and 5 make the same 700 bytes on every run.
  std::uint32_t x = 2463534242u;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes += static_cast<char>(x & 0xFF);
  }
  return bytes;
}

std::string Utf16(const std::string& text) {
  // A little-endian byte order mark, then each byte followed by a zero byte. For ASCII text this
  // is the UTF-16LE form of the same file.
  std::string wide = "\xff\xfe";
  for (char c : text) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

TEST(TableFile, DamagedFilesChangeNothing) {
  const std::string good = kHeader + FullRow(0) + FullRow(1) + FullRow(2) + FullRow(3);
  std::string withNul = good;
  withNul[kHeader.size() + FullRow(0).size() + 20] = '\0';
  std::string fifty = "  1 ";
  // The item number and 49 ones make 50 numbers on one line.
  for (int n = 1; n <= 49; ++n) fifty += "1 ";
  std::string tooMany = FullRow(1);
  // Inserting "7 " before the CR LF gives 24 fields. Erasing the " 0" five characters from the end
  // gives 22.
  tooMany.insert(tooMany.size() - 2, "7 ");
  std::string tooFew = FullRow(1);
  tooFew.erase(tooFew.size() - 5, 2);
  const std::string twoHundredFiftySix = [] {
    Table t{};
    return FormatMotionTableFile(t.data(), 256) + FullRow(256);
  }();
  struct Case {
    const char* name;
    std::string text;
    int line;
  };
  // Each case gives the line the reader must report. It is 0 where the damage belongs to no one
  // line: no item row, an empty file, or a file over the size limit.
  const Case cases[] = {
      // The cases that a damaged-file campaign found written to a drive.
      {"random bytes", RandomBytes(700), 1},
      {"UTF-16 copy of a good file", Utf16(good), 1},
      {"UTF-16 without byte order mark", Utf16(good).substr(2), 1},
      {"cut in half", good.substr(0, good.size() / 2), 4},
      {"cut mid-line after a space", good.substr(0, good.size() - 40), 6},
      {"cut right after the last number", good.substr(0, good.size() - 3), 6},
      {"NUL byte inside a row", withNul, 4},
      {"row numbered -5", kHeader + FullRow(0) + "-5 1 10 0 0 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \r\n", 4},
      {"row with 50 columns", kHeader + FullRow(0) + fifty + "\r\n", 4},
      // Row numbers: 0, 1, 2 ... as the writer numbers them.
      {"row 256 after a full table", twoHundredFiftySix, 259},
      {"first row is not 0", FullRow(3), 1},
      {"a row left out", FullRow(0) + FullRow(2), 2},
      {"a row twice", FullRow(0) + FullRow(1) + FullRow(1), 3},
      {"row of eleven digits", FullRow(0) + "#\r\n12345678901 1 \r\n", 3},
      // Columns and values.
      {"24 fields", FullRow(0) + tooMany, 2},
      {"22 fields", FullRow(0) + tooFew, 2},
      {"CMD 65536", FullRow(0) + FullRow(1, "65536"), 2},
      {"CMD -1", FullRow(0) + FullRow(1, "-1"), 2},
      {"ACCEL 70000", FullRow(0) + Row(1, "1", "0 0 0 70000 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "), 2},
      {"POS 2147483648", FullRow(0) + FullRow(1, "1", "2147483648"), 2},
      {"POS -2147483649", FullRow(0) + FullRow(1, "1", "-2147483649"), 2},
      {"eleven digits in a field", FullRow(0) + FullRow(1, "1", "99999999999"), 2},
      // Bytes that are in no file the tool writes.
      {"minus with a space before its digits", FullRow(0, "1", "- 200"), 1},
      {"two minus signs", FullRow(0, "1", "--200"), 1},
      {"letter after a number", FullRow(0, "1", "200x"), 1},
      {"comment after a number", FullRow(0) + "  1 1 10 #\r\n", 2},
      {"lone CR inside a row", FullRow(0, "1", "2\r3"), 1},
      {"control byte in a comment", "#Motion\x1b[31m\r\n" + FullRow(0), 1},
      {"UTF-8 byte order mark", "\xef\xbb\xbf" + FullRow(0), 1},
      {"no item row", "#Motion Pattern\r\n#No CMD\r\n", 0},
      {"empty file", "", 0},
      {"over 1 MiB", good + std::string(kMotionTableFileMaxBytes, ' '), 0},
  };
  for (const Case& c : cases) {
    Table t = Patterned();
    const Table before = t;
    const MotionTableFileReadResult r = ParseMotionTableFile(c.text, t);
    EXPECT_EQ(r.status, MotionTableFileStatus::Damaged) << c.name;
    EXPECT_EQ(r.line, c.line) << c.name << ": " << r.message;
    // The message must begin with the fixed damaged-file text and, when a line is known, name that
    // line number.
    EXPECT_EQ(r.message.rfind("파일이 손상되어 열수 없습니다.", 0), 0u) << c.name;
    if (c.line > 0) {
      EXPECT_NE(r.message.find(std::to_string(c.line) + "번째 줄"), std::string::npos) << c.name;
    }
    for (std::size_t i = 0; i < kPosTableSize; ++i)
      ASSERT_TRUE(SameBytes(t[i], before[i])) << c.name << " item " << i;
  }
  // The largest values that fit still load.
  Table t{};
  // Holds the limits that still load: CMD 65535, POS at the int32 minimum, LOWPPS at the int32
  // maximum and ACCEL 65535. There are no header lines, so a bare row is a whole file.
  const std::string edge = Row(0, "65535", "-2147483648 2147483647 0 65535 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
  ASSERT_EQ(ParseMotionTableFile(edge, t).status, MotionTableFileStatus::Ok);
  EXPECT_EQ(t[0].cmd, 0xFFFF);
  EXPECT_EQ(t[0].pos, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(t[0].lowPps, 2147483647);
  EXPECT_EQ(t[0].accel, 65535);
}

class TableFileOnDisk : public ::testing::Test {
 protected:
  // Each test gets a fresh directory, which is removed with everything in it afterwards, so file
  // names never clash between tests.
  void SetUp() override {
    m_dir = velmora::testing::MakeTempDir("velmora-table-");
    ASSERT_FALSE(m_dir.empty());
  }
  void TearDown() override {
    fs::remove_all(m_dir);
  }
  fs::path m_dir;
};

TEST_F(TableFileOnDisk, WriteAppendsTheExtensionAndReadSetsTheCount) {
  MotionTable table;
  table.items = Patterned();
  table.count = 12;
  const MotionTableFileWriteResult w =
      WriteMotionTableFile((m_dir / "pattern").string(), table.items.data(), table.count);
  ASSERT_TRUE(w.ok) << w.message;
  // The writer adds ".cmt" to a bare name and reports the full path.
  EXPECT_EQ(w.path, (m_dir / "pattern.cmt").string());
  EXPECT_EQ(MotionTableFilePath("a.cmt"), "a.cmt");
  // The suffix check is case-sensitive, so "a.CMT" still gets ".cmt" added.
  EXPECT_EQ(MotionTableFilePath("a.CMT"), "a.CMT.cmt");
  EXPECT_EQ(MotionTableFilePath("xcmt"), "xcmt");
  // The file holds exactly the formatter's text for the first 12 items.
  EXPECT_EQ(Slurp(w.path), FormatMotionTableFile(table.items.data(), 12));

  const Table written = table.items;
  // Clearing the items and setting the count to 256 shows that Apply sets the count from the file.
  // Item 12 stays zero because no row past the twelfth was stored.
  table.items = {};
  table.count = 256;
  const MotionTableFileReadResult r = ReadMotionTableFile(w.path);
  ASSERT_EQ(r.status, MotionTableFileStatus::Ok) << r.message;
  ApplyMotionTableFile(r.data, table);
  EXPECT_EQ(table.count, 12);
  const std::int32_t pos11 = table.items[11].pos;
  const std::int32_t written11 = written[11].pos;
  const std::int32_t pos12 = table.items[12].pos;
  EXPECT_EQ(pos11, written11);
  EXPECT_EQ(pos12, 0);
}

TEST_F(TableFileOnDisk, DamagedOrMissingFileLeavesTheStore) {
  MotionTable table;
  table.items = Patterned();
  table.count = 256;
  const Table before = table.items;
  const fs::path bad = m_dir / "bad.cmt";
  Spit(bad, FullRow(0) + FullRow(300));
  const MotionTableFileReadResult damaged = ReadMotionTableFile(bad.string());
  EXPECT_EQ(damaged.status, MotionTableFileStatus::Damaged);
  EXPECT_EQ(damaged.line, 2);
  EXPECT_EQ(ReadMotionTableFile((m_dir / "missing.cmt").string()).status,
            MotionTableFileStatus::CannotOpen);
  // A directory gives CannotOpen, the same as a missing file, and not Damaged.
  EXPECT_EQ(ReadMotionTableFile(m_dir.string()).status, MotionTableFileStatus::CannotOpen);
  // Read never touches the table; only ApplyMotionTableFile does, and it is not called here.
  EXPECT_EQ(table.count, 256);
  for (std::size_t i = 0; i < kPosTableSize; ++i) ASSERT_TRUE(SameBytes(table.items[i], before[i]));
}

// The file size limit that stands in for a full disk is POSIX's.
#ifndef _WIN32
TEST_F(TableFileOnDisk, FailedWriteKeepsTheOldFile) {
  const fs::path target = m_dir / "keep.cmt";
  Spit(target, "old");
  MotionTable table;
  table.items = Patterned();
  table.count = 256;
  // A full disk: the file size limit stops the write half way.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Ignoring SIGXFSZ turns writing past the limit into a failed write instead of ending the
  // process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // 1000 bytes is far below a 256-row file, whose rows are about 255 bytes each.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const MotionTableFileWriteResult w =
      WriteMotionTableFile(target.string(), table.items.data(), table.count);
  // The limit and the signal handler are restored before any check, so a failed expectation cannot
  // leave later tests limited.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(w.ok);
  EXPECT_NE(w.message.find(target.string()), std::string::npos);
  // The old content survives the failed write, and only one regular file remains in the directory,
  // so no partial file is left beside it.
  EXPECT_EQ(Slurp(target), "old");
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(m_dir)) entries += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1);
}
#endif

TEST(TableList, RowTextsOfValidAndInvalidItems) {
  PosTableItem item{};
  item.cmd = kCmdPushAbsMove;
  item.pos = -5;
  item.lowPps = 100;
  item.highPps = 2000;
  item.accel = 50;
  item.decel = 60;
  item.delay = 7;
  item.jpTable = 300;
  item.conJpt0 = item.conJpt1 = item.conJpt2 = 0xFFFF;
  item.loopJpt = 0;
  item.loopClr = 1;
  item.chkInp = 1;
  item.ptMode = ptmode::Pass;
  const auto texts = TableRowTexts(9, item);
  // Speeds and ramps share a column as low/high and accel/decel.
  const std::array<std::string, kTableListColumnCount> expected = {
      "9", "4", "-5", "100/2000", "50/60", "7", "-1", "-", "-", "V", "V", "V", "V"};
  EXPECT_EQ(texts, expected);
  // With DECEL 0 the item no longer passes as valid. Every column but the item number is then
  // empty.
  item.decel = 0;
  const auto invalid = TableRowTexts(9, item);
  EXPECT_EQ(invalid[0], "9");
  for (int c = 1; c < kTableListColumnCount; ++c) EXPECT_TRUE(invalid[c].empty());
}

}  // namespace
}  // namespace velmora
