#pragma once

// Contract used by the GUI's demo mode and the tests. The simulator's author may add to it,
// but these names and meanings stay.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimBootLoader.h"
#include "sim/SimDriveState.h"

namespace velmora::sim {

struct SimOptions {
  std::vector<int> drives{1, 2, 3};  // drive IDs behind the link device
  int baud = 0;                      // 0: replies are not paced
  int latencyMs = 0;                 // fixed turnaround before each reply
  double drop = 0.0;                 // probability that a reply is not sent
  double corrupt = 0.0;              // probability that a reply carries a bad CRC
  double noise = 0.0;                // probability of stray bytes before a reply
  std::uint32_t seed = 1;
  std::string statePath;             // ROM copies are loaded from / saved to this file when set
  std::vector<int> noBootloader;     // drives whose boot loader answers major version 0xFF
  bool manualClock = false;          // motion advances only through AdvanceClock()
  std::array<std::uint8_t, 3> version{2, 0, 5};  // firmware version every drive reports
  std::uint8_t motor = 7;                        // motor code every drive reports ("60A")
  bool resetOnDownload = false;  // every drive's settings go back to defaults on a download
  // Serve this serial port, one end of a linked pair (two pseudo-terminals joined by socat, a
  // null-modem cable), instead of a pseudo-terminal of its own; SlavePath() then names
  // `peerPort`, the end a client opens. The only way where there are no pseudo-terminals.
  std::string linePort;
  std::string peerPort;
};

// One request as the link device received it, with what became of it.
struct SimRequest {
  enum class Fault { None, Dropped, Corrupted, Noise };
  std::uint8_t driveId = 0;
  std::uint8_t command = 0;
  std::vector<std::uint8_t> payload;  // unstuffed
  bool crcGood = true;
  int status = -1;  // status byte of the reply, -1 when nothing was answered
  Fault fault = Fault::None;
};

// What the link device did with the requests of one drive ID since the bus was made. Every
// request is either answered (replies, corrupted and noisy ones included) or not (dropped by
// a fault, or silent: no drive, the link off, a drive that stays quiet).
struct SimCounts {
  std::uint64_t requests = 0;
  std::uint64_t replies = 0;
  std::uint64_t dropped = 0;
  std::uint64_t corrupted = 0;
  std::uint64_t noise = 0;
  std::uint64_t silent = 0;
};

class SimBus {
 public:
  explicit SimBus(SimOptions options);
  ~SimBus();  // stops the bus
  SimBus(const SimBus&) = delete;
  SimBus& operator=(const SimBus&) = delete;

  // Opens the pseudo-terminal (or SimOptions::linePort) and starts serving on its own thread.
  // False with a reason on failure.
  bool Start(std::string* error = nullptr);
  void Stop();
  // What a client opens, for OpenCommPort / --port: the pseudo-terminal's slave side, or
  // SimOptions::peerPort. Empty before Start.
  const std::string& SlavePath() const;

  // Runs one console command ("alarm 3 4", "input 1 2 1", "unplug 3", "plug 3", "link off",
  // "faults drop 0.1 corrupt 0 noise 0", "boot 3 lose-reply 2", "state") and returns its
  // answer text.
  std::string Console(const std::string& line);

  // Manual clock (SimOptions::manualClock): advances the drives' time, and the time by which a
  // quiet line ends a frame broken off.
  void AdvanceClock(int milliseconds);

  // The console's knobs as functions. False when the drive ID or value is not valid.
  bool RaiseAlarm(int driveId, int code);
  bool SetInput(int driveId, int input, bool on);
  bool Unplug(int driveId);
  bool Plug(int driveId);
  void SetLinkOn(bool on);
  void SetFaults(double drop, double corrupt, double noise);
  void GetFaults(double& drop, double& corrupt, double& noise) const;
  // The turnaround of replies to requests read from now on (a reply already waiting keeps its).
  void SetLatency(int milliseconds);
  // Deterministic faults: the next `count` replies are dropped / get a bad CRC / get stray
  // bytes before them (checked in that order, before the random faults).
  void DropNext(int count);
  void CorruptNext(int count);
  void NoiseNext(int count);
  // Misbehaviour of the boot loader of a drive, or with ID 0 of the link device. False when
  // the ID has no drive.
  bool SetBootFaults(int driveId, const SimBootFaults& faults);
  std::optional<SimBootFaults> BootFaults(int driveId) const;

  // Read access for tests and the console.
  std::optional<SimDriveState> Drive(int driveId) const;  // empty when the ID has no drive
  std::vector<int> DriveIds() const;                      // configured drives, plugged or not
  std::vector<SimRequest> Requests() const;               // the most recent requests, oldest first
  void ClearRequests();
  std::size_t BytesReceived() const;                      // bytes read from the line so far
  // Counts of one drive ID (0 ... 255; any other ID has none), or of all of them. Unlike the
  // request log these are never cut short or cleared.
  SimCounts Counts(int driveId) const;
  SimCounts TotalCounts() const;
  std::string CountsText() const;                         // the console's "counts" answer
  // Every request frame served plus its reply as sent: what the pacing waits for, the floor
  // of the benchmarks.
  std::size_t WireBytes() const;
  std::vector<std::uint32_t> LinkFlash() const;           // the link device's own flash
  std::string Summary() const;                            // the console's "state" answer

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace velmora::sim
