/*
 * Models one motor drive: a working copy and a ROM copy of the parameters, I/O map and point
 * table, plus an axis, input terminals and a boot loader. Handle checks each binary command's
 * length and dispatches it by group, and every handler answers with a status byte followed by its
 * data. SetInput and SetIoAssign feed UpdateInputFunctions, which turns edges of the assigned
 * input functions into stops, servo changes, jogs and origin searches. Advance moves time forward,
 * finishing origin searches and driving the table sequencer through StepTable, StartItem and
 * NextItem. StatusWord, OutputBits, AllStatus and State build their answers from this state each
 * time they are called.
 */
#include "sim/SimDrive.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace velmora::sim {
namespace {

namespace err = drive_error;

// Input functions the drive acts on.
constexpr int kInLimitPlus = 1, kInLimitMinus = 2, kInOrigin = 3, kInClearPos = 4, kInStop = 14,
              kInJogPlus = 15, kInJogMinus = 16, kInAlarmReset = 17, kInServoOn = 18,
              kInPause = 19, kInOriginSearch = 20, kInEStop = 22, kInJpt0 = 23;
// Function numbers from 1 up to 32 are tracked, each as one bit of a 64-bit mask.
constexpr int kInputFunctionCount = 33;
// Output functions.
enum OutputFunction { OutInposition = 2, OutAlarm = 3, OutMoving = 4, OutAccDec = 5, OutPtAck = 6,
                      OutPtEnd = 7, OutAlarmBlink = 8, OutOrgOk = 9, OutServoReady = 10,
                      OutPt0 = 12, OutUser0 = 15, OutUser8 = 23 };

// Reads four bytes little-endian, low byte first.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t S32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Clamps to the int32 range before narrowing, so very large positions saturate instead of
// wrapping.
std::int32_t Round32(double v) {
  return static_cast<std::int32_t>(std::clamp(std::llround(v), -2147483648LL, 2147483647LL));
}

// Builds a reply that holds only a status byte.
SimReply Status(std::uint8_t code) {
  SimReply r;
  r.Put8(code);
  return r;
}

}  // namespace

// The working copy starts as the ROM. With resetOnDownload, the resetSettings fault is armed so
// that an accepted erase restores defaults (see HandleBootLoader).
SimDrive::SimDrive(const SimDriveConfig& config, const SimRom& rom)
    : m_config(config),
      m_rom(rom),
      m_work(rom),
      m_boot(SimBootLoader::Kind::Drive, config.bootloader) {
  LoadTableFromRom();
  if (config.resetOnDownload) {
    SimBootFaults faults;
    faults.resetSettings = true;
    m_boot.SetFaults(faults);
  }
}

// The table bytes and presence flags come from whichever ROM is current.
void SimDrive::LoadTableFromRom() {
  for (int i = 0; i < kSimTableItems; ++i) m_items[i].bytes = m_rom.table[i];
  m_present = m_rom.tablePresent;
}

// Unsaved parameter and I/O changes are lost when the working copy is reloaded from ROM.
void SimDrive::PowerCycle() {
  m_work = m_rom;
  LoadTableFromRom();
  m_alarm = 0;
  m_userOutputs = 0;
  StopAll(true);
  m_servoOn = false;
  m_orgRetOk = false;
  m_emgStop = false;
  m_linearLoaded = false;
  m_ptEnd = false;
  // Clearing the function mask first makes inputs held across the cycle count as rising edges. For
  // example, a held servo-on input turns the servo on again, since the alarm is now 0.
  m_activeFunctions = 0;
  UpdateInputFunctions();
  m_boot.PowerCycle();
}

// Code 0 clears the alarm but leaves the servo as it is.
void SimDrive::RaiseAlarm(std::uint8_t code) {
  m_alarm = code;
  if (code != 0) {
    // An alarm drops the servo and ends any motion.
    StopAll(true);
    m_servoOn = false;
  }
}

// n is a bit of m_inputs, counted from the first input terminal. Values outside 0..31 are ignored.
void SimDrive::SetInput(int n, bool on) {
  if (n < 0 || n >= 32) return;
  if (on) {
    m_inputs |= 1u << n;
  } else {
    m_inputs &= ~(1u << n);
  }
  UpdateInputFunctions();
}

std::uint64_t SimDrive::ActiveFunctions() const {
  std::uint64_t active = 0;
  // Several terminals with the same function OR into one bit. Function 0 (unassigned) and numbers
  // from 33 up are skipped.
  for (int t = kSimFirstInputTerminal; t < kSimTerminalCount; ++t) {
    const int f = m_work.ioFunction[t];
    if (f > 0 && f < kInputFunctionCount && InputActive(t)) active |= std::uint64_t{1} << f;
  }
  return active;
}

// Edge-triggered input functions act when their input becomes active (a changed input or a
// changed assignment); level functions (limits, origin sensor, E-Stop, Pause) are looked at
// wherever the drive decides.
void SimDrive::UpdateInputFunctions() {
  const std::uint64_t now = ActiveFunctions();
  // Edges come from comparing with the mask of the previous call, so a call that changes nothing
  // fires nothing.
  const std::uint64_t rose = now & ~m_activeFunctions;
  const std::uint64_t fell = m_activeFunctions & ~now;
  m_activeFunctions = now;
  const auto bit = [](int f) { return std::uint64_t{1} << f; };

  // E-Stop stops at once, while Stop and Pause brake.
  if (rose & (bit(kInEStop))) StopAll(true);
  if (rose & (bit(kInStop) | bit(kInPause))) StopAll(false);
  if (fell & bit(kInServoOn)) {
    StopAll(true);
    m_servoOn = false;
  }
  // The order matters: a servo-on that fell is handled first, then alarm reset, then servo-on that
  // rose. So a reset and a servo-on edge arriving together clear the alarm and then turn the servo
  // on.
  if ((rose & bit(kInAlarmReset)) && !m_servoOn) m_alarm = 0;
  if ((rose & bit(kInServoOn)) && m_alarm == 0) m_servoOn = true;
  if ((rose & bit(kInClearPos)) && !m_axis.Moving() && !m_originRunning) ClearPositionCounter();
  // A jog input runs the axis at the jog speed while it is held.
  for (const auto& [function, direction] : {std::pair{kInJogPlus, 1}, std::pair{kInJogMinus, -1}}) {
    // Releasing a jog input brakes the axis only if it is jogging in that input's direction.
    if ((fell & bit(function)) && m_axis.GetMode() == SimAxis::Mode::Velocity &&
        m_axis.Velocity() * direction > 0)
      m_axis.SlowStop();
    // Jogging uses parameter 6 for speed, 7 for start speed and 8 for both ramps, and needs a
    // motion-ready drive and a legal speed.
    if ((rose & bit(function)) && MotionRefusal() == err::Accepted &&
        CheckSpeed(m_work.params[6]) == err::Accepted) {
      SimProfile jog;
      jog.startSpeed = m_work.params[7];
      jog.speed = m_work.params[6];
      jog.accelMs = jog.decelMs = m_work.params[8];
      ApplyLimits();
      m_axis.MoveVelocity(direction, jog);
    }
  }
  if ((rose & bit(kInOriginSearch)) && MotionRefusal() == err::Accepted) StartOrigin();
}

// With level 1 the input is active when its bit is set, and with level 0 when its bit is clear.
bool SimDrive::InputActive(int terminal) const {
  const int bit = terminal - kSimFirstInputTerminal;
  const bool raw = (m_inputs >> bit) & 1u;
  return raw == (m_work.ioLevel[terminal] != 0);
}

bool SimDrive::FunctionActive(int inputFunction) const {
  for (int t = kSimFirstInputTerminal; t < kSimTerminalCount; ++t)
    if (m_work.ioFunction[t] == inputFunction && InputActive(t)) return true;
  return false;
}

std::uint8_t SimDrive::MotionRefusal() const {
  // Any motion in progress, an alarm or servo off refuses new motion.
  if (!m_servoOn || m_alarm != 0 || m_axis.Moving() || m_running || m_originRunning)
    return err::MotionRefused;
  // The model has no resume: a held Pause, like E-Stop, keeps the axis from starting.
  if (FunctionActive(kInEStop) || FunctionActive(kInPause)) return err::MotionRefused;
  return err::Accepted;
}

std::uint8_t SimDrive::CheckSpeed(std::int32_t speed) const {
  // The legal speed runs from 1 up to a limit that depends on parameter 0.
  if (speed < 1 || speed > SpeedLimit(m_work.params[0])) return err::OutOfRange;
  return err::Accepted;
}

// Point-to-point moves take their start speed from parameter 2, acceleration from 3 and
// deceleration from 4.
SimProfile SimDrive::MoveProfile(double speed) const {
  SimProfile p;
  p.startSpeed = m_work.params[2];
  p.speed = speed;
  p.accelMs = m_work.params[3];
  p.decelMs = m_work.params[4];
  return p;
}

void SimDrive::ApplyLimits() {
  // An origin search ignores the soft limits. Otherwise parameter 13 is the minus bound and 12 the
  // plus bound, matching StatusWord.
  if (m_originRunning) {
    m_axis.SetBounds(-1e18, 1e18);
  } else {
    m_axis.SetBounds(m_work.params[13], m_work.params[12]);
  }
  // Hardware limit inputs are read again on every call, so a limit that changes mid-move is seen
  // at the next step.
  m_axis.SetBlocked(FunctionActive(kInLimitPlus), FunctionActive(kInLimitMinus));
}

// Also ends an origin search and a table run, with no item running.
void SimDrive::StopAll(bool quick) {
  if (quick) {
    m_axis.QuickStop();
  } else {
    m_axis.SlowStop();
  }
  m_originRunning = false;
  if (m_running) {
    m_running = false;
    m_item = -1;
  }
}

void SimDrive::ClearPositionCounter() {
  // m_sensorPos moves with the counter so that the simulated origin sensor stays at the same
  // physical place.
  const double shift = -m_axis.Position();
  m_axis.Shift(shift);
  m_sensorPos += shift;
}

void SimDrive::StartOrigin() {
  SimProfile p;
  // Uses parameter 17 for speed, 18 for start speed (capped at the speed) and 19 for both ramps.
  // The target is the sensor position plus the offset in parameter 22.
  p.speed = m_work.params[17];
  p.startSpeed = std::min<double>(m_work.params[18], p.speed);
  p.accelMs = p.decelMs = m_work.params[19];
  m_originRunning = true;
  m_orgRetOk = false;
  ApplyLimits();
  m_axis.MoveTo(m_sensorPos + m_work.params[22], p);
}

void SimDrive::FinishOrigin() {
  m_originRunning = false;
  // The origin is found: the position counter takes the origin position setting.
  const double shift = m_work.params[23] - m_axis.Position();
  m_axis.Shift(shift);
  m_sensorPos += shift;
  m_orgRetOk = true;
}

void SimDrive::Advance(double seconds) {
  constexpr double kStep = 0.001;
  while (seconds > 1e-12) {
    // Returns early once nothing moves. Otherwise steps are at most 1 ms, so limits, origin
    // completion and the table are checked often.
    if (!m_axis.Moving() && !m_running && !m_originRunning) break;
    // A jog at constant speed changes nothing but the position until a bound, which the
    // axis clamps exactly: one step covers it, however long nobody has looked.
    const bool steady = m_axis.GetMode() == SimAxis::Mode::Velocity &&
                        m_axis.GetPhase() == SimAxis::Phase::Constant && !m_running &&
                        !m_originRunning;
    const double dt = steady ? seconds : std::min(seconds, kStep);
    ApplyLimits();
    m_axis.Step(dt);
    // The origin search is complete as soon as its move has stopped.
    if (m_originRunning && !m_axis.Moving()) FinishOrigin();
    StepTable(dt);
    seconds -= dt;
  }
}

bool SimDrive::StartItem(int item) {
  // Refuses out-of-range and absent items. The start speed is at least 1 and the top speed at
  // least the start speed.
  if (item < 0 || item >= kSimTableItems || !m_present[item]) return false;
  const Item& it = m_items[item];
  m_item = item;
  m_delaying = false;
  m_stopItem = false;
  SimProfile p;
  p.startSpeed = std::max(1, it.S32(table_item::LowPps));
  p.speed = std::max<double>(p.startSpeed, it.S32(table_item::HighPps));
  p.accelMs = it.U16(table_item::Accel);
  p.decelMs = it.U16(table_item::Decel);
  // An incremental item counts from the current target while moving. For example, with a move to
  // 1000 still running, IncMove 200 aims at 1200.
  const double base = m_axis.Moving() ? m_axis.Target() : m_axis.Position();
  ApplyLimits();
  switch (it.U16(table_item::Cmd)) {
    case table_item::IncMove: m_axis.MoveTo(base + it.S32(table_item::Pos), p); break;
    case table_item::AbsMove: m_axis.MoveTo(it.S32(table_item::Pos), p); break;
    case table_item::MoveOrigin: StartOrigin(); break;
    case table_item::ClearPos:
      // A clear-position item fails while the axis moves, and the caller then ends or refuses the
      // run.
      if (m_axis.Moving()) return false;
      ClearPositionCounter();
      break;
    case table_item::PushAbsMove: {
      const std::int32_t push = it.S32(table_item::PushPos);
      // A push move goes to PushPos unless it is 0, in which case it goes to Pos.
      m_axis.MoveTo(push != 0 ? push : it.S32(table_item::Pos), p);
      break;
    }
    case table_item::Stop:
      // A STOP item brakes the axis and ends the table there.
      m_axis.SlowStop();
      m_stopItem = true;
      break;
    default: return false;
  }
  return true;
}

// Picks the next item in this order: the loop jump while the loop counter is below LoopCnt, then
// the first conditional jump whose JPT input is active, then JpTable or the following item. With
// LoopCnt 3 the loop jumps three times and falls through on the fourth pass, and LoopClr 1 resets
// the counter so a later visit loops again. Returns -1 when the result is outside the table or
// absent.
int SimDrive::NextItem(int item) {
  const Item& it = m_items[item];
  int next = -1;
  const std::uint16_t loopCount = it.U16(table_item::LoopCnt);
  const std::uint16_t loopJump = it.U16(table_item::LoopJpt);
  // The window shows and stores "no loop jump" as 0, the file as 0xFFFF: both mean none.
  const bool loopJumps = loopJump != kSimNoItem && loopJump != 0;
  if (loopCount > 0 && loopJumps && m_loops[item] < loopCount) {
    ++m_loops[item];
    next = loopJump;
  } else {
    if (loopCount > 0 && it.U16(table_item::LoopClr) == 1) m_loops[item] = 0;
    for (int k = 0; k < table_item::kConditionalJumps && next < 0; ++k) {
      const std::uint16_t target = it.U16(table_item::ConJpt0 + 2 * k);
      if (target != kSimNoItem && FunctionActive(kInJpt0 + k)) next = target;
    }
    if (next < 0) {
      const std::uint16_t jump = it.U16(table_item::JpTable);
      next = jump != kSimNoItem ? jump : item + 1;
    }
  }
  if (next < 0 || next >= kSimTableItems || !m_present[next]) return -1;
  return next;
}

void SimDrive::EndRun() {
  m_running = false;
  m_item = -1;
  m_ptEnd = true;
}

// Waits until the item has finished, or in run-all mode until a continuous item starts braking,
// then waits the item's Delay in ms. A single-item run or a STOP item ends there; otherwise the
// next item starts.
void SimDrive::StepTable(double dt) {
  if (!m_running) return;
  const Item& it = m_items[m_item];
  if (!m_delaying) {
    if (it.U16(table_item::Continu) != 0 && m_runAll) {
      // Continuous action: the next item takes over once this one starts to brake.
      if (m_axis.Moving() && m_axis.GetPhase() != SimAxis::Phase::Decel) return;
      if (m_originRunning) return;
      m_delayLeft = 0;
    } else {
      if (m_axis.Moving() || m_originRunning) return;
      m_delayLeft = it.U16(table_item::Delay) / 1000.0;
    }
    m_delaying = true;
  }
  m_delayLeft -= dt;
  // The small tolerance absorbs floating-point leftovers from subtracting steps.
  if (m_delayLeft > 1e-9) return;
  if (!m_runAll || m_stopItem) {
    EndRun();
    return;
  }
  const int next = NextItem(m_item);
  if (next < 0 || !StartItem(next)) EndRun();
}

std::uint32_t SimDrive::StatusWord() const {
  using namespace status;
  // EmgStop is set both by the E-Stop input function and by the latch of a quick-stop command.
  std::uint32_t s = 0;
  const double pos = m_axis.Position();
  if (m_alarm != 0) s |= Error;
  if (FunctionActive(kInLimitPlus)) s |= HwPlusLimit;
  if (FunctionActive(kInLimitMinus)) s |= HwMinusLimit;
  if (FunctionActive(kInEStop)) s |= EmgStop;
  if (pos >= m_work.params[12]) s |= SwPlusLimit;
  if (pos <= m_work.params[13]) s |= SwMinusLimit;
  if (m_emgStop) s |= EmgStop;
  if (m_axis.GetMode() == SimAxis::Mode::Stopping) s |= SlowStop;
  if (m_originRunning) s |= OrgReturning;
  if (m_servoOn) s |= ServoOn;
  // In position needs exact equality of position and target, with no tolerance.
  if (m_servoOn && !m_axis.Moving() && !m_originRunning && m_axis.Position() == m_axis.Target())
    s |= Inposition;
  // The origin sensor reads on within half a pulse of m_sensorPos, or while the origin input
  // function is active.
  if (std::abs(pos - m_sensorPos) < 0.5 || FunctionActive(kInOrigin)) s |= OriginSensor;
  if (m_orgRetOk) s |= OrgRetOk;
  if (m_ptEnd && !m_running) s |= PtStopped;
  if (m_axis.Moving()) {
    s |= Motioning;
    if (m_axis.Velocity() > 0) s |= MotionCw;
    switch (m_axis.GetPhase()) {
      case SimAxis::Phase::Accel: s |= MotionAccel; break;
      case SimAxis::Phase::Decel: s |= MotionDecel; break;
      case SimAxis::Phase::Constant: s |= MotionConstant; break;
      case SimAxis::Phase::None: break;
    }
  }
  return s;
}

// Models a 4 ms lag that exists only while ramping. For example, at 10000 pps while accelerating,
// the actual position trails by 40 pulses.
double SimDrive::FollowingError() const {
  constexpr double kLagSeconds = 0.004;
  const SimAxis::Phase phase = m_axis.GetPhase();
  if (!m_axis.Moving() || (phase != SimAxis::Phase::Accel && phase != SimAxis::Phase::Decel))
    return 0;
  return m_axis.Velocity() * kLagSeconds;
}

// Output terminals are those below the first input terminal. PT outputs show bits 0..2 of the
// running item's PtMode, and user outputs 15..23 show m_userOutputs bits 0..8.
std::uint32_t SimDrive::OutputBits() const {
  const std::uint32_t st = StatusWord();
  const std::uint16_t ptMode = m_running ? m_items[m_item].U16(table_item::PtMode) : 0;
  std::uint32_t bits = 0;
  for (int t = 0; t < kSimFirstInputTerminal; ++t) {
    const int f = m_work.ioFunction[t];
    bool on = false;
    switch (f) {
      case OutInposition: on = st & status::Inposition; break;
      case OutAlarm:
      case OutAlarmBlink: on = m_alarm != 0; break;
      case OutMoving: on = m_axis.Moving(); break;
      case OutAccDec: on = st & (status::MotionAccel | status::MotionDecel); break;
      case OutPtAck: on = m_running; break;
      case OutPtEnd: on = m_ptEnd; break;
      case OutOrgOk: on = m_orgRetOk; break;
      case OutServoReady: on = m_servoOn && m_alarm == 0; break;
      default:
        if (f >= OutPt0 && f < OutPt0 + 3) on = (ptMode >> (f - OutPt0)) & 1u;
        if (f >= OutUser0 && f <= OutUser8) on = (m_userOutputs >> (f - OutUser0)) & 1u;
        break;
    }
    // An active-low output (level L) is high while its function is off; an unassigned
    // terminal is not driven at all.
    if (f != 0 && on == (m_work.ioLevel[t] != 0)) bits |= 1u << t;
  }
  return bits;
}

SimReply SimDrive::Handle(std::uint8_t command, const std::uint8_t* p, std::size_t length) {
  // A command is refused if unknown, if a fixed length differs from the frame, or if it is a
  // boot-loader command on a drive without one (other than the mode check).
  const SimCommandInfo* info = FindDriveCommand(command);
  if (!info) return Status(err::UnknownCommand);
  if (info->requestLength != kSimVariableLength &&
      static_cast<std::size_t>(info->requestLength) != length)
    return Status(err::BadFrame);
  // Without a boot loader only the boot-mode check answers (with version 0xFF).
  if (info->group == SimCommandGroup::BootLoader && !m_config.bootloader &&
      command != cmd::BootModeCheck)
    return Status(err::UnknownCommand);

  switch (info->group) {
    case SimCommandGroup::Identification: return Identify();
    case SimCommandGroup::Parameters: return HandleParameters(command, p);
    case SimCommandGroup::Io: return HandleIo(command, p);
    case SimCommandGroup::Motion: return HandleMotion(command, p);
    case SimCommandGroup::Status: return AllStatus();
    case SimCommandGroup::Linear: return HandleLinear(command, p);
    case SimCommandGroup::Table: return HandleTable(command, p);
    case SimCommandGroup::BootLoader: return HandleBootLoader(command, p, length);
  }
  return Status(err::UnknownCommand);
}

SimReply SimDrive::Identify() const {
  SimReply r;
  r.Put8(err::Accepted);
  r.Put8(1);
  for (std::uint8_t v : m_config.version) r.Put8(v);
  r.Put8(m_config.motor);
  return r;
}

// p[0] picks a drive parameter, or a motor parameter from kSimMotorParameterBase on. Changes touch
// only the working copy until SaveAll copies it all to ROM.
SimReply SimDrive::HandleParameters(std::uint8_t command, const std::uint8_t* p) {
  SimReply r;
  r.Put8(err::Accepted);
  switch (command) {
    case cmd::GetParameter: {
      const int n = p[0];
      if (n < kSimParameterCount) {
        r.Put32(static_cast<std::uint32_t>(m_work.params[n]));
      } else if (n >= kSimMotorParameterBase &&
                 n < kSimMotorParameterBase + kSimMotorParameterCount) {
        r.Put32(m_work.motorParams[n - kSimMotorParameterBase]);
      } else {
        return Status(err::OutOfRange);
      }
      return r;
    }
    case cmd::SetParameter: {
      const int n = p[0];
      const std::int32_t v = S32(p + 1);
      if (n < kSimParameterCount) {
        // Drive-parameter limits depend on the current working value of parameter 0.
        const SimLimit lim = ParameterLimit(n, m_work.params[0]);
        if (v < lim.lower || v > lim.upper) return Status(err::OutOfRange);
        m_work.params[n] = v;
      } else if (n >= kSimMotorParameterBase &&
                 n < kSimMotorParameterBase + kSimMotorParameterCount) {
        const SimLimit lim = MotorParameterLimit(n - kSimMotorParameterBase);
        if (v < lim.lower || v > lim.upper) return Status(err::OutOfRange);
        m_work.motorParams[n - kSimMotorParameterBase] = static_cast<std::uint8_t>(v);
      } else {
        return Status(err::OutOfRange);
      }
      return r;
    }
    case cmd::SaveAll:  // parameters and I/O map to ROM
      m_rom = m_work;
      return r;
    default:
      break;
  }
  return Status(err::UnknownCommand);
}

SimReply SimDrive::HandleIo(std::uint8_t command, const std::uint8_t* p) {
  SimReply r;
  r.Put8(err::Accepted);
  switch (command) {
    case cmd::GetIoAssign: {
      const int t = p[0];
      if (t >= kSimTerminalCount) return Status(err::OutOfRange);
      r.Put16(m_work.ioFunction[t]);
      r.Put8(m_work.ioLevel[t]);
      return r;
    }
    case cmd::SetIoAssign: {
      const int t = p[0];
      const int f = U16(p + 1);
      const int level = p[3];
      if (t >= kSimTerminalCount || f > MaxTerminalFunction(t) || level > 1)
        return Status(err::OutOfRange);
      m_work.ioFunction[t] = static_cast<std::uint16_t>(f);
      m_work.ioLevel[t] = static_cast<std::uint8_t>(level);
      // Re-evaluating inputs at once lets a new assignment fire edges, for example starting a jog
      // whose input is already active.
      UpdateInputFunctions();
      return r;
    }
    case cmd::GetIo:
      r.Put32(m_inputs);
      r.Put32(OutputBits());
      r.Put8(m_alarm);
      return r;
    case cmd::SetUserOutput: {
      const int f = p[0];
      // Only user output functions 15..23 are accepted, with a value of 0 or 1.
      if (f < OutUser0 || f > OutUser8 || p[1] > 1) return Status(err::OutOfRange);
      const auto bit = static_cast<std::uint16_t>(1u << (f - OutUser0));
      m_userOutputs = p[1] ? (m_userOutputs | bit) : (m_userOutputs & ~bit);
      return r;
    }
    default:
      break;
  }
  return Status(err::UnknownCommand);
}

SimReply SimDrive::HandleMotion(std::uint8_t command, const std::uint8_t* p) {
  SimReply r;
  r.Put8(err::Accepted);
  switch (command) {
    case cmd::ServoEnable:
      if (p[0] > 1) return Status(err::OutOfRange);
      // Servo-on is refused during an alarm and clears the quick-stop latch. Servo-off stops at
      // once.
      if (p[0] == 1) {
        if (m_alarm != 0) return Status(err::ServoOnInAlarm);
        m_servoOn = true;
        m_emgStop = false;
      } else {
        StopAll(true);
        m_servoOn = false;
      }
      return r;
    case cmd::AlarmReset:
      // Alarm reset needs the servo off and also clears the quick-stop latch.
      if (m_servoOn) return Status(err::ResetRefused);
      m_alarm = 0;
      m_emgStop = false;
      return r;
    case cmd::ClearPosition:
      if (m_axis.Moving() || m_originRunning) return Status(err::MotionRefused);
      ClearPositionCounter();
      return r;

    case cmd::OriginSearch:
      if (const auto refusal = MotionRefusal()) return Status(refusal);
      StartOrigin();
      return r;
    case cmd::MoveAbsolute:
    case cmd::MoveRelative: {
      if (const auto refusal = MotionRefusal()) return Status(refusal);
      const std::int32_t value = S32(p);
      const std::int32_t speed = S32(p + 4);
      if (const auto bad = CheckSpeed(speed)) return Status(bad);
      ApplyLimits();
      // A relative move counts from the current position. The drive is already known to be idle
      // here.
      const double target =
          command == cmd::MoveAbsolute ? value : m_axis.Position() + static_cast<double>(value);
      m_axis.MoveTo(target, MoveProfile(speed));
      return r;
    }
    case cmd::Jog: {
      // The speed is checked before readiness, so a bad speed reports OutOfRange even when motion
      // would also be refused.
      if (p[0] > 1) return Status(err::OutOfRange);
      const std::int32_t speed = S32(p + 1);
      if (const auto bad = CheckSpeed(speed)) return Status(bad);
      if (const auto refusal = MotionRefusal()) return Status(refusal);
      SimProfile jog;
      jog.startSpeed = m_work.params[7];
      jog.speed = speed;
      jog.accelMs = jog.decelMs = m_work.params[8];
      ApplyLimits();
      m_axis.MoveVelocity(p[0] == 1 ? 1 : -1, jog);
      return r;
    }
    case cmd::SlowStop:
      StopAll(false);
      return r;
    case cmd::QuickStop:
      StopAll(true);
      // Latches EmgStop in the status word until a servo-on or an alarm reset.
      m_emgStop = true;
      return r;
    default:
      break;
  }
  return Status(err::UnknownCommand);
}

SimReply SimDrive::AllStatus() const {
  SimReply r;
  r.Put8(err::Accepted);
  // The reply carries inputs, outputs and status, then command position, actual position and their
  // difference, then velocity, running item (or kSimNoItem) and alarm.
  const std::int32_t commandPos = Round32(m_axis.Position());
  const std::int32_t actualPos = Round32(m_axis.Position() - FollowingError());
  r.Put32(m_inputs);
  r.Put32(OutputBits());
  r.Put32(StatusWord());
  r.Put32(static_cast<std::uint32_t>(commandPos));
  r.Put32(static_cast<std::uint32_t>(actualPos));
  r.Put32(static_cast<std::uint32_t>(commandPos - actualPos));
  r.Put32(static_cast<std::uint32_t>(Round32(m_axis.Velocity())));
  r.Put16(m_running ? static_cast<std::uint32_t>(m_item) : kSimNoItem);
  r.Put8(m_alarm);
  return r;
}

SimReply SimDrive::HandleLinear(std::uint8_t command, const std::uint8_t* p) {
  SimReply r;
  r.Put8(err::Accepted);
  switch (command) {
    case cmd::LinearLoad: {
      const std::int32_t distance = S32(p);
      const std::int32_t speed = S32(p + 4);
      const std::int32_t reference = S32(p + 8);
      if (const auto bad = CheckSpeed(speed)) return Status(bad);
      const auto magnitude = [](std::int32_t v) { return std::llabs(static_cast<long long>(v)); };
      // Requiring |reference| >= |distance| keeps the speed scale at or below 1.
      if (magnitude(reference) < magnitude(distance)) return Status(err::OutOfRange);
      m_linearDistance = distance;
      m_linearSpeed = speed;
      m_linearReference = reference;
      m_linearAccel = U16(p + 12);
      m_linearDecel = U16(p + 14);
      m_linearLoaded = true;
      return r;
    }
    case cmd::LinearStart: {
      if (!m_linearLoaded) return Status(err::MotionRefused);
      if (const auto refusal = MotionRefusal()) return Status(refusal);
      // Start consumes the load even when the distance is 0. That early return also avoids
      // dividing by a zero reference, since both are then 0.
      m_linearLoaded = false;
      if (m_linearDistance == 0) return r;
      // Both axes of a pair share the times, so scaling the speeds by the distance ratio
      // makes them finish together.
      const double scale = std::abs(static_cast<double>(m_linearDistance)) /
                           std::abs(static_cast<double>(m_linearReference));
      SimProfile lin;
      // For example, distance 500, reference 1000 and speed 2000 give a scale of 0.5 and a speed
      // of 1000.
      lin.speed = m_linearSpeed * scale;
      lin.startSpeed = std::min<double>(m_work.params[2], m_linearSpeed) * scale;
      lin.accelMs = m_linearAccel;
      lin.decelMs = m_linearDecel;
      ApplyLimits();
      m_axis.MoveTo(m_axis.Position() + static_cast<double>(m_linearDistance), lin);
      return r;
    }
    case cmd::LinearStop:
      m_linearLoaded = false;
      StopAll(false);
      return r;
    default:
      break;
  }
  return Status(err::UnknownCommand);
}

SimReply SimDrive::HandleTable(std::uint8_t command, const std::uint8_t* p) {
  SimReply r;
  r.Put8(err::Accepted);
  switch (command) {
    case cmd::GetTableMap:
      // Each byte covers eight items: bit j of byte k is item 8k+j.
      for (int k = 0; k < kSimTableItems / 8; ++k) {
        std::uint32_t byte = 0;
        for (int j = 0; j < 8; ++j)
          if (m_present[8 * k + j]) byte |= 1u << j;
        r.Put8(byte);
      }
      return r;
    case cmd::GetTableItem: {
      const int item = U16(p);
      if (item >= kSimTableItems) return Status(err::OutOfRange);
      if (!m_present[item]) return Status(err::NoTableItem);
      for (std::uint8_t b : m_items[item].bytes) r.Put8(b);
      return r;
    }
    case cmd::SetTableItem: {  // an item without a command is deleted
      const int item = U16(p);
      if (item >= kSimTableItems) return Status(err::OutOfRange);
      std::memcpy(m_items[item].bytes.data(), p + 2, kSimItemSize);
      // Items whose Cmd equals kSimNoItem become absent. Their loop counter restarts either way.
      m_present[item] = m_items[item].U16(table_item::Cmd) != kSimNoItem;
      m_loops[item] = 0;
      // Table items go straight to non-volatile memory.
      for (SimRom* copy : {&m_rom, &m_work}) {
        copy->table[item] = m_items[item].bytes;
        copy->tablePresent[item] = m_present[item];
      }
      return r;
    }
    case cmd::RunTable: {
      const int item = U16(p);
      const int mode = p[2];
      // Mode 1 runs the chain of items and mode 0 runs the single item.
      if (item >= kSimTableItems || mode > 1) return Status(err::OutOfRange);
      if (!m_present[item]) return Status(err::NoTableItem);
      if (const auto refusal = MotionRefusal()) return Status(refusal);
      m_loops.fill(0);
      m_runAll = mode == 1;
      m_ptEnd = false;
      if (!StartItem(item)) return Status(err::MotionRefused);
      // m_running is set only after StartItem succeeds, so a failed start leaves no run behind.
      m_running = true;
      return r;
    }
    default:
      break;
  }
  return Status(err::UnknownCommand);
}

SimReply SimDrive::HandleBootLoader(std::uint8_t command, const std::uint8_t* p,
                                    std::size_t length) {
  SimReply r;
  m_boot.Handle(command, p, length, r);
  // The old firmware's settings go with it once the erase is taken.
  if (command == cmd::BootErase && r.length > 0 && r.bytes[0] == err::Accepted &&
      m_boot.Faults().resetSettings) {
    m_rom = SimRom::Defaults();
    m_work = m_rom;
    LoadTableFromRom();
  }
  return r;
}

// Snapshots the working and ROM copies side by side, with positions rounded like AllStatus.
// plugged is always true here.
SimDriveState SimDrive::State() const {
  SimDriveState s;
  s.id = m_config.id;
  s.plugged = true;
  s.driveType = 1;
  s.version = m_config.version;
  s.motor = m_config.motor;
  s.params = m_work.params;
  s.romParams = m_rom.params;
  s.motorParams = m_work.motorParams;
  s.romMotorParams = m_rom.motorParams;
  s.ioFunction = m_work.ioFunction;
  s.ioLevel = m_work.ioLevel;
  s.romIoFunction = m_rom.ioFunction;
  s.romIoLevel = m_rom.ioLevel;
  s.inputs = m_inputs;
  s.outputs = OutputBits();
  s.alarm = m_alarm;
  s.servoOn = m_servoOn;
  s.commandPos = Round32(m_axis.Position());
  s.actualPos = Round32(m_axis.Position() - FollowingError());
  s.velocity = Round32(m_axis.Velocity());
  s.target = Round32(m_axis.Target());
  s.statusWord = StatusWord();
  s.runningItem = m_running ? static_cast<std::uint16_t>(m_item) : kSimNoItem;
  s.itemPresent = m_present;
  for (int i = 0; i < kSimTableItems; ++i) s.items[i] = m_items[i].bytes;
  s.romItems = m_rom.table;
  s.flash = m_boot.Flash().Words();
  s.flashErased = m_boot.Flash().Erased();
  s.bootMode = m_boot.InBootMode();
  return s;
}

}  // namespace velmora::sim
