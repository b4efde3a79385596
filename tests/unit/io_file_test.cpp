/*
 * Tests the I/O assignment file. A drive's input and output functions and levels are written as
 * "K:n:function:level" lines to a .cid file, read back, and applied to a settings record or to
 * terminal rows. Damaged, incomplete, oversized or unopenable files are refused with Korean
 * messages. ParseIoFile works on text and ReadIoFile on a path, and both return a status, a
 * message and, when Ok, the data ApplyIoFile copies. The fixture gives each test its own temp
 * folder, the default terminal rows and a zeroed settings table.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/io/IoFile.h"
#include "core/io/IoTables.h"
#include "core/params/DriveSettings.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// `count` lines "K:n:function:level" for n = 0 ... count-1.
std::string Lines(char kind, int count, int function = 0, int level = 0) {
  std::string text;
  // Lines('I', 2) gives "I:0:0:0\r\nI:1:0:0\r\n".
  for (int n = 0; n < count; ++n)
    text += std::string(1, kind) + ":" + std::to_string(n) + ":" + std::to_string(function) +
            ":" + std::to_string(level) + "\r\n";
  return text;
}

class IoFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps parallel runs apart.
    m_dir = fs::temp_directory_path() / ("velmora_io_" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  static std::string Slurp(const fs::path& path) {
    // Read in binary so the CR LF line ends come back exactly as written.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  fs::path m_dir;
  IoTerminalRowSet m_rows = DefaultIoTerminalRows();
  // Value-initialized, so every function and level starts at 0.
  DriveSettingsTable settings{};
};

TEST_F(IoFileTest, WritesTheExactLinesAndReadsThemBack) {
  DriveSettingsRecord& record = settings[3];
  // Input n gets function 2n + 1 and level n % 2, while output n gets function n + 14 and level (n
  // + 1) % 2. Input 11 is therefore "I:11:23:1" and output 9 is "O:9:23:0".
  for (int n = 0; n < 12; ++n) {
    record.inputFunction[n] = static_cast<std::uint8_t>(n * 2 + 1);
    record.inputLevel[n] = static_cast<std::uint8_t>(n % 2);
  }
  for (int n = 0; n < 10; ++n) {
    record.outputFunction[n] = static_cast<std::uint8_t>(n + 14);
    record.outputLevel[n] = static_cast<std::uint8_t>((n + 1) % 2);
  }
  const IoFileWriteResult written = WriteIoFile((m_dir / "axis").string(), settings[3]);
  ASSERT_TRUE(written.ok) << written.message;
  // ".cid" is appended to a name that lacks it.
  EXPECT_EQ(written.path, (m_dir / "axis.cid").string());
  const std::string text = Slurp(written.path);
  EXPECT_EQ(text.rfind("#INPUT SETTING\r\n#I:NO:LogicNo:Level[L:0,H:1]\r\nI:0:1:0\r\nI:1:3:1\r\n"
                      "I:2:5:0\r\nI:3:7:1\r\n",
                      0),
            0u)
      << text;
  EXPECT_NE(text.find("I:11:23:1\r\n#OUTPUT SETTING\r\n#O:NO:LogicNo:Level[L:0,H:1]\r\nO:0:14:1\r\n"),
            std::string::npos);
  // The last line, "O:9:23:0\r\n", is 10 bytes.
  EXPECT_EQ(text.substr(text.size() - 10), "O:9:23:0\r\n");

  // The table is cleared so that what ApplyIoFile copies into settings[5] can be seen.
  settings = {};
  const IoFileReadResult read = ReadIoFile(written.path);
  ASSERT_EQ(read.status, IoFileStatus::Ok) << read.message;
  // The highest numbers come from the rows found: 11 inputs and 9 outputs.
  EXPECT_EQ(read.data.highestInput, 11);
  EXPECT_EQ(read.data.highestOutput, 9);
  ApplyIoFile(read.data, settings[5]);
  ApplyIoFile(read.data, m_rows);
  for (int n = 0; n < 12; ++n) {
    EXPECT_EQ(settings[5].inputFunction[n], n * 2 + 1);
    EXPECT_EQ(settings[5].inputLevel[n], n % 2);
    EXPECT_EQ(InputRow(m_rows, n).function, n * 2 + 1);
  }
  EXPECT_EQ(settings[5].outputFunction[9], 23);
  EXPECT_EQ(OutputRow(m_rows, 9).level, 0);
}

TEST_F(IoFileTest, ExtensionIsAppendedUnlessTheNameEndsInCid) {
  // The test is case-sensitive and looks only at the ending "cid", so "acid" is kept unchanged
  // while "a.CID" and "a.cpd" get ".cid" appended.
  EXPECT_EQ(IoFilePath("a"), "a.cid");
  EXPECT_EQ(IoFilePath("a.cid"), "a.cid");
  EXPECT_EQ(IoFilePath("acid"), "acid");
  EXPECT_EQ(IoFilePath("a.CID"), "a.CID.cid");
  EXPECT_EQ(IoFilePath("a.cpd"), "a.cpd.cid");
}

TEST_F(IoFileTest, DamagedFilesGiveTheirMessageAndApplyNothing) {
  const std::string allOut = Lines('O', 10);
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"input function 33", "I:0:1:1\r\nI:3:33:0\r\n" + allOut,
       "파일이 손상되어 열수 없습니다.IN-logic[33]"},
      {"output function 24", Lines('I', 12) + "O:0:24:0\r\n",
       "파일이 손상되어 열수 없습니다.OUT-logic[24]"},
      {"input level 2", "I:0:1:2\r\n" + allOut, "파일이 손상되어 열수 없습니다.IN-level[2]"},
      {"output level 5", Lines('I', 12) + "O:4:0:5\r\n", "파일이 손상되어 열수 없습니다.OUT-level[5]"},
      {"input number 16", "I:16:0:0\r\n", "파일이 손상되어 열수 없습니다.IN-N[16]"},
      {"input number -1", "I:-1:0:0\r\n", "파일이 손상되어 열수 없습니다.IN-N[-1]"},
      {"output number 16", "O:16:0:0\r\n", "파일이 손상되어 열수 없습니다.OUT-N[16]"},
      // Numbers the checks accept but the table has no row for.
      {"input number 12", "I:12:0:0\r\n", "파일이 손상되어 열수 없습니다.IN-N[12]"},
      {"input number 15", Lines('I', 12) + "I:15:0:0\r\n", "파일이 손상되어 열수 없습니다.IN-N[15]"},
      {"output number 10", "O:10:0:0\r\n", "파일이 손상되어 열수 없습니다.OUT-N[10]"},
      // Fields that are not numbers.
      {"number not a number", "I:x:1:1\r\n", "파일이 손상되어 열수 없습니다.IN-N[-1]"},
      {"function with a tail", "I:0:1x:1\r\n", "파일이 손상되어 열수 없습니다.IN-logic[-1]"},
      {"level missing", "I:0:1\r\n", "파일이 손상되어 열수 없습니다.IN-level[-1]"},
      {"empty output function", Lines('I', 12) + "O:0::1\r\n",
       "파일이 손상되어 열수 없습니다.OUT-logic[-1]"},
      {"number field past the bound", "I:" + std::string(1100, '0') + ":1:1\r\n",
       "파일이 손상되어 열수 없습니다.IN-N[-1]"},
      // Completeness.
      {"input 3 missing", "I:0:1:1\r\nI:1:2:1\r\nI:2:3:1\r\nI:4:0:0\r\n" + allOut,
       "IN-Logic 내용이 누락되었습니다.[3 4]"},
      {"output 2 missing", Lines('I', 12) + "O:0:1:0\r\nO:1:0:0\r\nO:3:0:0\r\n",
       "OUT-Logic 내용이 누락되었습니다.[2]"},
      {"no input line", allOut, "IN-Logic 내용이 누락되었습니다.[0 0]"},
      {"no output line", Lines('I', 12), "OUT-Logic 내용이 누락되었습니다.[0]"},
      {"empty file", "", "IN-Logic 내용이 누락되었습니다.[0 0]"},
      // The first damage stops the reading, even before a gap further up.
      {"first damage wins", "I:5:1:1\r\nI:6:40:0\r\n", "파일이 손상되어 열수 없습니다.IN-logic[40]"},
  };
  // Every case must be Damaged with its exact message. Input functions above 32 and output
  // functions above 23 are refused, as are levels other than 0 and 1. Input and output numbers
  // must lie in the table's rows, and 12 to 15 fail even though the range check passes them. A
  // field that is not a whole number reports -1. Rows must run without gaps from 0, and the first
  // damaged line stops reading before any gap is judged.
  for (const auto& c : cases) {
    const IoFileReadResult read = ParseIoFile(c.text);
    EXPECT_EQ(read.status, IoFileStatus::Damaged) << c.name;
    EXPECT_EQ(read.message, c.message) << c.name;
  }
}

TEST_F(IoFileTest, OversizedFileIsDamagedAndUnreadableFileSaysWhy) {
  const fs::path big = m_dir / "big.cid";
  {
    std::ofstream out(big, std::ios::binary);
    // Whole, valid I/O lines followed by kIoFileMaxBytes of '#' make the file larger than the
    // limit. The size alone makes it Damaged, with no field named.
    out << Lines('I', 12) << Lines('O', 10) << std::string(kIoFileMaxBytes, '#');
  }
  IoFileReadResult read = ReadIoFile(big.string());
  EXPECT_EQ(read.status, IoFileStatus::Damaged);
  EXPECT_EQ(read.message, "파일이 손상되어 열수 없습니다.");

  read = ReadIoFile((m_dir / "missing.cid").string());
  EXPECT_EQ(read.status, IoFileStatus::CannotOpen);
  // The CannotOpen message names the file.
  EXPECT_NE(read.message.find("missing.cid"), std::string::npos);
  // A folder is CannotOpen as well.
  read = ReadIoFile(m_dir.string());
  EXPECT_EQ(read.status, IoFileStatus::CannotOpen);
}

TEST_F(IoFileTest, AcceptedFilesAndWhatTheyApply) {
  // Any function in range on any row, fixed rows included; blanks around numbers; other lines
  // and comments ignored; a later line replaces an earlier one; CR anywhere dropped.
  const std::string text =
      "\r\n# comment I:0:99:9\r\nX:1:1:1\r\nI:0:15:0\r\nI:0:16:1\r\nI: 1 :2\r: 1 \r\nI:2:32:0\r\n"
      "O:0:23:1\r\nO:1:0:0\r\n";
  // The first "I:" line is a comment and the "X:" line is an unknown kind, so both are ignored.
  // "I:0:16:1" replaces "I:0:15:0". Once its CRs are dropped, "I: 1 :2\r: 1 \r" reads as input 1,
  // function 2, level 1.
  const IoFileReadResult read = ParseIoFile(text);
  ASSERT_EQ(read.status, IoFileStatus::Ok) << read.message;
  EXPECT_EQ(read.data.highestInput, 2);
  EXPECT_EQ(read.data.highestOutput, 1);
  EXPECT_EQ(read.data.inputFunction[0], 16);
  EXPECT_EQ(read.data.inputLevel[0], 1);
  EXPECT_EQ(read.data.inputFunction[1], 2);

  // Rows 3 of inputs and 2 of outputs lie past the file's highest numbers, 2 and 1. Their values
  // must survive ApplyIoFile.
  settings[7].inputFunction[3] = 27;
  settings[7].outputFunction[2] = 18;
  ApplyIoFile(read.data, settings[7]);
  EXPECT_EQ(settings[7].inputFunction[0], 16);
  EXPECT_EQ(settings[7].inputFunction[2], 32);
  EXPECT_EQ(settings[7].outputFunction[0], 23);
  // Rows past the file's highest numbers keep their assignment.
  EXPECT_EQ(settings[7].inputFunction[3], 27);
  EXPECT_EQ(settings[7].outputFunction[2], 18);
}

TEST_F(IoFileTest, FailedWriteSaysWhyAndKeepsTheOldFile) {
  const auto noFolder = WriteIoFile((m_dir / "nope" / "x.cid").string(), settings[1]);
  EXPECT_FALSE(noFolder.ok);
  // The message starts with the save failure, then the path, then a line break.
  EXPECT_EQ(noFolder.message.rfind("파일을 저장할 수 없습니다.\n" + (m_dir / "nope" / "x.cid").string() + "\n", 0), 0u)
      << noFolder.message;

#ifndef _WIN32  // the file size limit is POSIX's
  // A write that fails half way (the file size limit stands in for a full disk).
  const fs::path path = m_dir / "keep.cid";
  {
    std::ofstream out(path, std::ios::binary);
    out << "old";
  }
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // SIGXFSZ is ignored, so a write past the limit returns an error instead of ending the process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // 100 bytes is less than the file WriteIoFile produces, so the write fails part way.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const IoFileWriteResult written = WriteIoFile(path.string(), settings[1]);
  // The limit and the handler are restored before any assertion, so a failure here cannot leave
  // them changed for later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written.ok);
  EXPECT_EQ(Slurp(path), "old");
  int entries = 0;
  // Only keep.cid remains as a regular file in the folder, so the failed write leaves no other
  // file behind.
  for (const auto& entry : fs::directory_iterator(m_dir)) entries += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1);
#endif
}

// A damaged row names its line; a row that is missing has none to name.
TEST(IoFileParse, DamageNamesItsLine) {
  const IoFileReadResult bad = ParseIoFile("#INPUT SETTING\r\nI:0:1:0\r\nI:1:99:0\r\n");
  EXPECT_EQ(bad.status, IoFileStatus::Damaged);
  EXPECT_EQ(bad.line, 3);
  const IoFileReadResult gap = ParseIoFile("I:0:1:0\r\nI:2:1:0\r\nO:0:1:0\r\n");
  EXPECT_EQ(gap.status, IoFileStatus::Damaged);
  // A gap, here input 1, belongs to no line, so line is 0.
  EXPECT_EQ(gap.line, 0);
}

}  // namespace
}  // namespace velmora
