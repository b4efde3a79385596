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

bool SameBytes(const PosTableItem& a, const PosTableItem& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every item a different pattern, so that a field landing in the wrong place shows.
Table Patterned() {
  Table t;
  for (std::size_t i = 0; i < t.size(); ++i) {
    auto* b = reinterpret_cast<std::uint8_t*>(&t[i]);
    for (int k = 0; k < 64; ++k) b[k] = static_cast<std::uint8_t>(i * 7 + k * 13 + 1);
  }
  return t;
}

std::string Row(int item, const char* cmd, const std::string& rest = "") {
  char head[32];
  std::snprintf(head, sizeof head, "%3d %6s ", item, cmd);
  return head + rest + "\r\n";
}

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
  static_assert(std::size(expected) == kPosTableFieldCount);
  std::uint8_t bytes[64];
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
    for (int b = e.width - 1; b >= 0; --b) little = little << 8 | bytes[e.offset + b];
    if (e.isSigned) little = static_cast<std::int32_t>(static_cast<std::uint32_t>(little));
    EXPECT_EQ(FieldValue(item, field), little) << e.key;
  }
  // The named members are the same bytes.
  EXPECT_EQ(item.cmd, 0x9190);
  EXPECT_EQ(static_cast<std::uint32_t>(item.pos), 0x83828180u);
  EXPECT_EQ(item.pMode, 0xB9B8);
  EXPECT_EQ(item.reserved[0], 0xBA);
  EXPECT_EQ(item.reserved[5], 0xBF);
}

TEST(TableFile, WriterColumnsAndTrailingSpace) {
  Table t{};
  t[3].cmd = kNoTableCommand;
  t[3].pos = -200;
  t[3].jpTable = 0xFFFF;
  const std::string text = FormatMotionTableFile(t.data(), 4);
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "#Motion Pattern\r");
  std::getline(lines, line);
  EXPECT_EQ(line.substr(0, 22), "#No    CMD        POS ");
  EXPECT_EQ(line.substr(line.size() - 12), "    P-MODE \r");
  for (int i = 0; i < 4; ++i) std::getline(lines, line);
  EXPECT_EQ(line.substr(0, 4 + 7 + 11), "  3  65535       -200 ");
  EXPECT_NE(line.find("      65535 "), std::string::npos);
  EXPECT_EQ(line.size(), 4 + 7 + 22 * 11 + 1u);
  EXPECT_EQ(line.back(), '\r');
  EXPECT_FALSE(std::getline(lines, line));
}

TEST(TableFile, WriteThenReadGivesTheSameFields) {
  Table source = Patterned();
  source[0].cmd = kNoTableCommand;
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
    std::memset(expected.reserved, 0, sizeof expected.reserved);  // not in the file
    EXPECT_TRUE(SameBytes(target[i], expected)) << "item " << i;
  }
}

TEST(TableFile, ReaderRules) {
  const std::string header = "#Motion Pattern\r\n#No CMD POS\r\n";
  struct Case {
    const char* name;
    std::string text;
    int count;
    int item;
    std::uint16_t cmd;
    std::int32_t pos;
  };
  const Case cases[] = {
      {"command 65535 is no command", header + Row(3, "65535", "100 "), 4, 3, 0xFFFF, 100},
      {"negative position", header + Row(5, "1", "-200 "), 6, 5, 1, -200},
      {"minus signs before minus still negate", "5 1 ---200 \r\n", 6, 5, 1, -200},
      {"a space cancels the minus", "5 1 - 200 \r\n", 6, 5, 1, 200},
      {"comment lines anywhere", "# a\r\n5 # 9 9 9\r\n5 2 # 7\r\n#x 1 2\r\n", 6, 5, 2, 0},
      {"comment after a number is not a comment", "5 2 7#1 3\r\n", 6, 5, 2, 7},
      {"number at a line end eats the break", "5 2\r\n99 \r\n", 6, 5, 2, 99},
      {"lone CR and letters end a number", "5\r1x2 3 \r\n", 6, 5, 1, 2},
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

TEST(TableFile, ThirtyNumbersSetTheTwentyThreeFieldsOnly) {
  std::string row = "7 ";
  for (int n = 1; n <= 30; ++n) row += std::to_string(n) + " ";
  Table t{};
  ASSERT_EQ(ParseMotionTableFile(row + "\r\n", t).status, MotionTableFileStatus::Ok);
  for (int f = 0; f < kPosTableFieldCount; ++f)
    EXPECT_EQ(FieldValue(t[7], PosTableFields[f]), f + 1) << PosTableFields[f].key;
  EXPECT_EQ(t[7].reserved[0], 0);
  EXPECT_EQ(t[8].cmd, 0);
}

TEST(TableFile, DamagedFilesChangeNothing) {
  const std::string good = Row(0, "1", "10 ");
  struct Case {
    const char* name;
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"row 256", good + Row(256, "1"), 2},
      {"row of eleven digits", good + "#\r\n12345678901 1 \r\n", 3},
      {"CMD 65536", good + Row(1, "65536"), 2},
      {"CMD below -32768", good + Row(1, "-32769"), 2},
      {"ACCEL 70000", good + Row(1, "1", "0 0 0 70000 "), 2},
      {"POS 2147483648", good + Row(1, "1", "2147483648 "), 2},
      {"POS -2147483649", good + Row(1, "1", "-2147483649 "), 2},
      {"eleven digits in an ignored column",
       good + "1 " + std::string(23 * 2, ' ') + "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 "
              "99999999999 \r\n", 2},
      {"no item row", "#Motion Pattern\r\n#No CMD\r\n", 0},
      {"empty file", "", 0},
      {"over 1 MiB", good + std::string(kMotionTableFileMaxBytes, ' '), 0},
  };
  for (const Case& c : cases) {
    Table t = Patterned();
    const Table before = t;
    const MotionTableFileReadResult r = ParseMotionTableFile(c.text, t);
    EXPECT_EQ(r.status, MotionTableFileStatus::Damaged) << c.name;
    EXPECT_EQ(r.line, c.line) << c.name;
    EXPECT_EQ(r.message.rfind("파일이 손상되어 열수 없습니다.", 0), 0u) << c.name;
    if (c.line > 0) {
      EXPECT_NE(r.message.find(std::to_string(c.line) + "번째 줄"), std::string::npos) << c.name;
    }
    for (std::size_t i = 0; i < kPosTableSize; ++i)
      ASSERT_TRUE(SameBytes(t[i], before[i])) << c.name << " item " << i;
  }
  // The largest values that fit still load.
  Table t{};
  const std::string edge = Row(255, "-32768", "-2147483648 2147483647 0 65535 ");
  ASSERT_EQ(ParseMotionTableFile(edge, t).status, MotionTableFileStatus::Ok);
  EXPECT_EQ(t[255].cmd, 0x8000);
  EXPECT_EQ(t[255].lowPps, 2147483647);
  EXPECT_EQ(t[255].accel, 65535);
}

class TableFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPosTable();
    m_dir = velmora::testing::MakeTempDir("velmora-table-");
    ASSERT_FALSE(m_dir.empty());
  }
  void TearDown() override {
    fs::remove_all(m_dir);
    ResetPosTable();
  }
  fs::path m_dir;
};

TEST_F(TableFileOnDisk, WriteAppendsTheExtensionAndReadSetsTheCount) {
  PosTable = Patterned();
  TableItemCount = 12;
  const MotionTableFileWriteResult w = WriteMotionTableFile((m_dir / "pattern").string());
  ASSERT_TRUE(w.ok) << w.message;
  EXPECT_EQ(w.path, (m_dir / "pattern.cmt").string());
  EXPECT_EQ(MotionTableFilePath("a.cmt"), "a.cmt");
  EXPECT_EQ(MotionTableFilePath("a.CMT"), "a.CMT.cmt");
  EXPECT_EQ(MotionTableFilePath("xcmt"), "xcmt");
  EXPECT_EQ(Slurp(w.path), FormatMotionTableFile(PosTable.data(), 12));

  const Table written = PosTable;
  PosTable = {};
  TableItemCount = 256;
  const MotionTableFileReadResult r = ReadMotionTableFile(w.path);
  ASSERT_EQ(r.status, MotionTableFileStatus::Ok) << r.message;
  EXPECT_EQ(TableItemCount, 12);
  EXPECT_EQ(PosTable[11].pos, written[11].pos);
  EXPECT_EQ(PosTable[12].pos, 0);
}

TEST_F(TableFileOnDisk, DamagedOrMissingFileLeavesTheStore) {
  PosTable = Patterned();
  TableItemCount = 256;
  const Table before = PosTable;
  const fs::path bad = m_dir / "bad.cmt";
  Spit(bad, Row(0, "1", "5 ") + Row(300, "1"));
  EXPECT_EQ(ReadMotionTableFile(bad.string()).status, MotionTableFileStatus::Damaged);
  EXPECT_EQ(ReadMotionTableFile((m_dir / "missing.cmt").string()).status,
            MotionTableFileStatus::CannotOpen);
  EXPECT_EQ(ReadMotionTableFile(m_dir.string()).status, MotionTableFileStatus::CannotOpen);
  EXPECT_EQ(TableItemCount, 256);
  for (std::size_t i = 0; i < kPosTableSize; ++i) ASSERT_TRUE(SameBytes(PosTable[i], before[i]));
}

// The file size limit that stands in for a full disk is POSIX's.
#ifndef _WIN32
TEST_F(TableFileOnDisk, FailedWriteKeepsTheOldFile) {
  const fs::path target = m_dir / "keep.cmt";
  Spit(target, "old");
  PosTable = Patterned();
  TableItemCount = 256;
  // A full disk: the file size limit stops the write half way.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const MotionTableFileWriteResult w = WriteMotionTableFile(target.string());
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(w.ok);
  EXPECT_NE(w.message.find(target.string()), std::string::npos);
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
  const std::array<std::string, kTableListColumnCount> expected = {
      "9", "4", "-5", "100/2000", "50/60", "7", "-1", "-", "-", "V", "V", "V", "V"};
  EXPECT_EQ(texts, expected);
  item.decel = 0;
  const auto invalid = TableRowTexts(9, item);
  EXPECT_EQ(invalid[0], "9");
  for (int c = 1; c < kTableListColumnCount; ++c) EXPECT_TRUE(invalid[c].empty());
}

}  // namespace
}  // namespace velmora
