/*
 * Tests the helpers that work out which process holds a serial port and how to describe the
 * device. They read the holder's pid from a lock table or a lock file, clean a process name for
 * display, and take USB vendor and product ids from a Windows hardware id. Each case feeds a
 * string directly and expects 0 or an empty result on anything malformed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/platform/PortDiagnosis.h"

namespace velmora {
namespace {

// The device 00:1a, inode 3 (a pseudo-terminal slave as the lock table writes it).
TEST(PortDiagnosis, LockTableNamesTheHolderOfThatFileOnly) {
  struct Case {
    const char* name;
    std::string table;
    long pid;
  };
  const Case cases[] = {
      {"flock on the file", "1: FLOCK  ADVISORY  WRITE 4321 00:1a:3 0 EOF\n", 4321},
      {"after other files",
       "1: POSIX  ADVISORY  WRITE 15570 fe:00:408224 0 EOF\n"
       "2: FLOCK  ADVISORY  WRITE 77 00:1a:30 0 EOF\n"
       "3: FLOCK  ADVISORY  WRITE 78 00:1b:3 0 EOF\n"
       "4: FLOCK  ADVISORY  WRITE 79 00:1A:3 0 EOF\n",
       79},
      {"a waiter holds nothing", "1: -> FLOCK  ADVISORY  WRITE 555 00:1a:3 0 EOF\n", 0},
      {"no trailing newline", "1: FLOCK  ADVISORY  WRITE 12 00:1a:3 0 EOF", 12},
      {"pid past any system's limit", "1: FLOCK  ADVISORY  WRITE 99999999999 00:1a:3 0 EOF\n", 0},
      {"pid zero", "1: FLOCK  ADVISORY  WRITE 0 00:1a:3 0 EOF\n", 0},
      {"mangled place", "1: FLOCK  ADVISORY  WRITE 12 00:1a 0 EOF\n1: FLOCK ADVISORY WRITE 13 :: 0 EOF\n", 0},
      {"not the table", "hello\n\n\n::::\n", 0},
      {"empty", "", 0},
  };
  // Device 00:1a and inode 3 are passed as 0, 0x1a and 3. Lines for 00:1a:30 and 00:1b:3 are other
  // files, 00:1A:3 matches because hex case is ignored, and a line with -> is a waiter.
  for (const Case& c : cases) EXPECT_EQ(LockHolderFromLockTable(c.table, 0, 0x1a, 3), c.pid) << c.name;
}

TEST(PortDiagnosis, LockFileGivesItsPidInEitherForm) {
  const std::int32_t binaryPid = 2345;
  std::string binary(4, '\0');
  // The binary form is a 4-byte int in the machine's own byte order.
  std::memcpy(binary.data(), &binaryPid, 4);
  struct Case {
    const char* name;
    std::string content;
    long pid;
  };
  const Case cases[] = {
      {"padded text", "      1234\n", 1234},
      {"bare text", "1234", 1234},
      {"binary", binary, 2345},
      {"words", "minicom 12\n", 0},
      {"negative", "-5\n", 0},
      {"too long", std::string(40, '1'), 0},
      {"empty", "", 0},
  };
  // Text may be padded or lack a newline. Words, a sign, 40 digits or nothing all give 0.
  for (const Case& c : cases) EXPECT_EQ(PidFromLockFile(c.content), c.pid) << c.name;
}

TEST(PortDiagnosis, ProcessNameKeepsPrintableTextWithinBounds) {
  // Control characters are dropped one by one rather than rejecting the name, and the result is
  // cut to 32 characters.
  EXPECT_EQ(CleanProcessName("minicom\n"), "minicom");
  EXPECT_EQ(CleanProcessName("bad\x1b[31mname\n"), "bad[31mname");
  EXPECT_EQ(CleanProcessName(std::string(100, 'x')), std::string(32, 'x'));
  EXPECT_EQ(CleanProcessName("\x01\x02\n"), "");
}

TEST(PortDiagnosis, UsbIdsFromWindowsHardwareIds) {
  struct Case {
    const char* id;
    bool usb;
    const char* vendor;
    const char* product;
  };
  const Case cases[] = {
      {"USB\\VID_0403&PID_6001&REV_0600", true, "0403", "6001"},
      {"FTDIBUS\\VID_0403+PID_6015+DN05ABCDA\\0000", true, "0403", "6015"},
      {"USB\\VID_1A86&PID_7523", true, "1a86", "7523"},
      {"ACPI\\PNP0501", false, "", ""},
      {"USB\\VID_04&PID_6001", false, "", ""},  // too few digits
      {"USB\\VID_0403", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string vendor, product;
    // Vendor and product come back as lowercase hex taken after VID_ and PID_, with & or +
    // between. Fewer than four digits or a missing PID fails and leaves both empty.
    EXPECT_EQ(UsbIdsFromHardwareId(c.id, vendor, product), c.usb) << c.id;
    EXPECT_EQ(vendor, c.vendor) << c.id;
    EXPECT_EQ(product, c.product) << c.id;
  }
}

}  // namespace
}  // namespace velmora
