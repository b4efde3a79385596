#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// Pure readers of what the system says about a port that will not open, so that the reason
// can name the holder. They read text handed to them and trust none of it beyond its bounds.

// The process holding a lock on the file (device `major`:`minor`, inode `inode`) in the text of
// the Linux lock table (/proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:1a:3 0 EOF"); waiting
// locks ("1: -> ...") hold nothing. 0 when no lock names the file or the text is not that table.
long LockHolderFromLockTable(std::string_view table, unsigned major, unsigned minor,
                             unsigned long long inode);

// The process ID in a serial-line lock file ("LCK..ttyUSB0"): decimal digits, optionally padded
// with blanks and ended by a newline, or the 4-byte binary form of old tools. 0 when neither.
long PidFromLockFile(std::string_view content);

// The first line of a text read from the system (a process name, a USB string), printable ASCII
// only, at most `max` characters, trailing blanks dropped; empty when nothing printable is left.
std::string PrintableLine(std::string_view raw, std::size_t max);
// A process name as read from the system (/proc/PID/comm): PrintableLine of at most 32.
inline std::string CleanProcessName(std::string_view raw) { return PrintableLine(raw, 32); }

// The USB vendor and product IDs in a Windows hardware ID ("USB\\VID_0403&PID_6001&REV_0600",
// "FTDIBUS\\VID_0403+PID_6001+A50285BIA"): four hex digits each, lower case. False when the text
// names no USB device.
bool UsbIdsFromHardwareId(std::string_view hardwareId, std::string& vendorId,
                          std::string& productId);

}  // namespace velmora
