/*
 * Turns one text console line into calls on a SimBus that change the simulated drives, the link or
 * the fault rates, or that report their state. RunConsoleCommand splits the line into words, picks
 * the command by its first word and its exact word count, and checks every number with the small
 * parsers before it touches the bus. The answer is "ok", a report, or a line starting with "error:
 * ". The boot subcommands go to BootCommand, which edits a copy of one drive's boot-loader faults
 * and writes the whole set back.
 */
#include "sim/SimConsole.h"

#include <charconv>
#include <optional>
#include <sstream>
#include <vector>

#include "sim/SimBus.h"

namespace velmora::sim {
namespace {

// A longer line is refused before it is split.
constexpr std::size_t kMaxLine = 256;
constexpr const char* kUsage =
    "error: commands are alarm ID CODE, input ID N 0|1, unplug ID, plug ID, link off|on, "
    "faults drop P corrupt P noise P, boot ID refuse-erase|wrong-checksum|reset-settings|keep-on-erase on|off, "
    "boot ID lose-request|lose-reply|corrupt-reply N [COUNT], boot ID clear, state, counts";
constexpr const char* kBootUsage =
    "error: boot ID (0 the link device) refuse-erase on|off, wrong-checksum on|off, reset-settings on|off, keep-on-erase on|off, "
    "lose-request N [COUNT], lose-reply N [COUNT], corrupt-reply N [COUNT] (the Nth block write "
    "after an erase, 0 for none), clear";
// Caps both the first block number and COUNT of the lose and corrupt ranges.
constexpr int kMaxWriteNumber = 1 << 22;  // more blocks than the biggest flash takes

// Accepts only if the whole text is one decimal int. "12x", an empty string and values outside int
// all fail, and from_chars takes a leading '-' but not '+'.
bool Int(const std::string& text, int& value) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// The stream must read a number and reach the end. "0.5x" fails because eof is not set, and "1.5"
// fails the range check.
bool Probability(const std::string& text, double& value) {
  std::istringstream in(text);
  in >> value;
  return in && in.eof() && value >= 0.0 && value <= 1.0;
}

// On failure the output is left unchanged.
bool OnOff(const std::string& text, bool& on) {
  if (text != "on" && text != "off") return false;
  on = text == "on";
  return true;
}

// "boot ID WHAT ..." with w[0] == "boot".
std::string BootCommand(SimBus& bus, const std::vector<std::string>& w) {
  int id = 0;
  // At least "boot ID WHAT" is needed, and ID must parse.
  if (w.size() < 3 || !Int(w[1], id)) return kBootUsage;
  // Starts from the drive's current faults so that one subcommand changes only its own field. An
  // empty optional means no drive has that ID.
  std::optional<SimBootFaults> current = bus.BootFaults(id);
  if (!current) return "error: no drive " + w[1];
  SimBootFaults faults = *current;
  const std::string& what = w[2];
  if (what == "clear" && w.size() == 3) {
    faults = SimBootFaults{};
  } else if ((what == "refuse-erase" || what == "wrong-checksum" || what == "reset-settings" ||
              what == "keep-on-erase") &&
             w.size() == 4) {
    // The chained conditional picks which flag member is assigned.
    bool on = false;
    if (!OnOff(w[3], on)) return kBootUsage;
    (what == "refuse-erase"     ? faults.refuseErase
     : what == "wrong-checksum" ? faults.wrongChecksum
     : what == "keep-on-erase"  ? faults.keepOnErase
                                : faults.resetSettings) = on;
  } else if ((what == "lose-request" || what == "lose-reply" || what == "corrupt-reply") &&
             (w.size() == 4 || w.size() == 5)) {
    SimBootFaults::Range range;
    // When COUNT is omitted the range covers one block write.
    range.count = 1;
    if (!Int(w[3], range.first) || range.first < 0 || range.first > kMaxWriteNumber)
      return kBootUsage;
    if (w.size() == 5 && (!Int(w[4], range.count) || range.count < 1 ||
                          range.count > kMaxWriteNumber))
      return kBootUsage;
    // Block 0 means no fault, so the count is forced to 0. For example, "lose-reply 0 5" stores
    // first 0 and count 0.
    if (range.first == 0) range.count = 0;
    if (what == "lose-request") faults.loseRequest = range;
    if (what == "lose-reply") faults.loseReply = range;
    if (what == "corrupt-reply") faults.corruptReply = range;
  } else {
    return kBootUsage;
  }
  // A false from SetBootFaults gives the same no-drive error as a failed lookup.
  return bus.SetBootFaults(id, faults) ? "ok" : "error: no drive " + w[1];
}

}  // namespace

std::string RunConsoleCommand(SimBus& bus, const std::string& line) {
  if (line.size() > kMaxLine) return "error: line too long";
  std::istringstream in(line);
  std::vector<std::string> w;
  // The loop stops after eight words, so a longer line is judged on its first eight only.
  std::string word;
  while (in >> word && w.size() < 8) w.push_back(word);
  // A blank or all-whitespace line gets an empty answer.
  if (w.empty()) return "";
  const std::string& c = w[0];
  int a = 0, b = 0, v = 0;

  // Each command needs its exact word count. Any other count falls through to the usage text.
  if (c == "state" && w.size() == 1) return bus.Summary();
  if (c == "counts" && w.size() == 1) return bus.CountsText();
  if (c == "alarm" && w.size() == 3) {
    // CODE must fit in a byte. ID is only parsed here, and the bus decides whether it exists.
    if (!Int(w[1], a) || !Int(w[2], b) || b < 0 || b > 255) return "error: alarm ID CODE (0 ... 255)";
    return bus.RaiseAlarm(a, b) ? "ok" : "error: no drive " + w[1];
  }
  if (c == "input" && w.size() == 4) {
    if (!Int(w[1], a) || !Int(w[2], b) || !Int(w[3], v) || v < 0 || v > 1)
      return "error: input ID N 0|1";
    return bus.SetInput(a, b, v == 1) ? "ok" : "error: no drive " + w[1] + " or no input " + w[2];
  }
  if ((c == "unplug" || c == "plug") && w.size() == 2) {
    if (!Int(w[1], a)) return "error: " + c + " ID";
    const bool done = c == "plug" ? bus.Plug(a) : bus.Unplug(a);
    return done ? "ok" : "error: no drive " + w[1];
  }
  // "link" followed by any other word falls through to the usage text.
  if (c == "link" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
    bus.SetLinkOn(w[1] == "on");
    return "ok";
  }
  // Boot lines go on whatever their length, because BootCommand checks the count for each
  // subcommand.
  if (c == "boot") return BootCommand(bus, w);
  // An odd count means the command word plus whole name/value pairs. For example, "faults drop 0.1
  // noise 0.2" has five words.
  if (c == "faults" && w.size() >= 3 && w.size() % 2 == 1) {
    // Starts from the current values so that "faults drop 0.1" leaves the others as they are.
    double drop = 0, corrupt = 0, noise = 0;
    bus.GetFaults(drop, corrupt, noise);
    // A bad value or an unknown name returns before SetFaults, so nothing changes. A name given
    // twice keeps its last value.
    for (std::size_t i = 1; i + 1 < w.size(); i += 2) {
      double p = 0;
      if (!Probability(w[i + 1], p)) return "error: probability " + w[i + 1] + " is not 0 ... 1";
      if (w[i] == "drop") {
        drop = p;
      } else if (w[i] == "corrupt") {
        corrupt = p;
      } else if (w[i] == "noise") {
        noise = p;
      } else {
        return "error: faults drop P corrupt P noise P";
      }
    }
    bus.SetFaults(drop, corrupt, noise);
    return "ok";
  }
  return kUsage;
}

}  // namespace velmora::sim
