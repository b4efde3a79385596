#pragma once

namespace velmora::sim {

// Speeds in pulses per second, times in milliseconds.
struct SimProfile {
  double startSpeed = 1;
  double speed = 1;
  double accelMs = 100;
  double decelMs = 100;
};

// One stepper axis with trapezoidal profiles. Positions are kept as doubles so that slow
// speeds still advance; callers report them rounded.
class SimAxis {
 public:
  enum class Mode { Idle, Position, Velocity, Stopping };
  enum class Phase { None, Accel, Constant, Decel };

  // Starts (or retargets, when already moving) a positioning move.
  void MoveTo(double target, const SimProfile& profile);
  // Runs at constant speed in `direction` (+1 or -1) until stopped.
  void MoveVelocity(int direction, const SimProfile& profile);
  // Decelerates with the current profile's deceleration and rests where it ends.
  void SlowStop();
  void QuickStop();

  // Travel bounds; a move never passes them and stops on reaching one.
  void SetBounds(double minus, double plus) {
    m_minus = minus;
    m_plus = plus;
  }
  // Directions blocked by limit sensors: motion that way stops at once.
  void SetBlocked(bool plus, bool minus) {
    m_blockedPlus = plus;
    m_blockedMinus = minus;
  }

  void Step(double seconds);
  // Moves the coordinate system (position counter cleared or set): the axis does not move.
  void Shift(double delta);

  Mode GetMode() const { return m_mode; }
  Phase GetPhase() const { return m_phase; }
  bool Moving() const { return m_mode != Mode::Idle; }
  double Position() const { return m_pos; }
  double Target() const { return m_target; }
  double Velocity() const { return m_speed * m_dir; }

 private:
  static double Rate(double from, double to, double ms);
  void Rest();
  void StartPhase();

  Mode m_mode = Mode::Idle;
  Phase m_phase = Phase::None;
  SimProfile m_profile;
  double m_pos = 0;
  double m_target = 0;
  double m_speed = 0;  // magnitude
  int m_dir = 0;
  double m_minus = -1e18;
  double m_plus = 1e18;
  bool m_blockedPlus = false;
  bool m_blockedMinus = false;
};

}  // namespace velmora::sim
