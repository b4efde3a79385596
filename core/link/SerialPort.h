#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

// One open serial line. The link's owner calls Write, and Interrupt/Close when it ends the link;
// a receive thread calls WaitRead, unless the owner reads the line itself (ReadsWithin).
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Hands the whole buffer to the driver. False when the write failed (absorbed by the caller).
  virtual bool Write(const std::uint8_t* data, std::size_t length) = 0;

  // Blocks until bytes are queued, the line fails or Interrupt() is called.
  // Returns the number of bytes read (at most `capacity`), 0 when woken without data,
  // or -1 when the line is gone (hang-up, error, interrupted for closing): the caller stops reading.
  virtual long WaitRead(std::uint8_t* buffer, std::size_t capacity) = 0;

  // Wakes a WaitRead in progress and makes later calls return -1. Thread-safe.
  virtual void Interrupt() = 0;

  // Optional: reading with a time limit. A line that offers it is read by the link's owner
  // alone, when it needs what came: before a request, while it waits for the reply, while it
  // settles the line. A reply then wakes only the thread that waits for it, and no receive
  // thread runs.
  virtual bool ReadsWithin() const { return false; }
  // Waits up to `timeout` for bytes and reads them: the count read (at most `capacity`), 0 when
  // none came in time, -1 when the line is gone (hang-up, error, Interrupt()). A zero timeout
  // only takes what is queued.
  virtual long ReadWithin(std::uint8_t* /*buffer*/, std::size_t /*capacity*/,
                          std::chrono::nanoseconds /*timeout*/) {
    return -1;
  }

  // What the backend made of the line at open, for --stats ("low latency: on"); empty when
  // there is nothing to tell.
  virtual std::string LineNotes() const { return {}; }
};

// What opening a port gives back besides the port itself.
struct PortOpenReport {
  std::string failure;    // why the port did not open (empty on success)
  std::string lineNotes;  // SerialPort::LineNotes of the port that opened
};

}  // namespace velmora
