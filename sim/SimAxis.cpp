/*
 * Advances a simulated stepper axis in time steps. MoveTo, MoveVelocity and SlowStop only set
 * mode, direction, profile and, from rest or on reversal, the start speed. Step then ramps the
 * speed at rates taken from the profile, caps a positioning move so it can still decelerate onto
 * its target, and moves the position. An axis rests on arrival, on a bound, on a blocked
 * direction, or when a slow stop falls to the start speed.
 */
#include "sim/SimAxis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::sim {
namespace {
constexpr double kInfinite = std::numeric_limits<double>::infinity();
}

// Ramp in pulses/s² from `from` to `to` over ms; e.g. 100 to 1100 over 200 ms gives 5000. No time
// or no ramp gives infinity, meaning the speed changes at once.
double SimAxis::Rate(double from, double to, double ms) {
  if (ms <= 0 || to <= from) return kInfinite;
  return (to - from) / (ms / 1000.0);
}

void SimAxis::Rest() {
  m_mode = Mode::Idle;
  m_phase = Phase::None;
  m_speed = 0;
  m_dir = 0;
  m_target = m_pos;
}

void SimAxis::MoveTo(double target, const SimProfile& profile) {
  target = std::clamp(target, m_minus, m_plus);
  m_profile = profile;
  m_target = target;
  const int dir = target > m_pos ? 1 : (target < m_pos ? -1 : 0);
  if (dir == 0) {
    Rest();
    return;
  }
  // A retarget in the same direction keeps the current speed, so the ramp carries on.
  if (m_mode == Mode::Idle || dir != m_dir) {
    // From rest (or reversing) a stepper starts at its start speed.
    m_speed = std::min(profile.startSpeed, profile.speed);
  }
  m_dir = dir;
  m_mode = Mode::Position;
  StartPhase();
}

void SimAxis::MoveVelocity(int direction, const SimProfile& profile) {
  m_profile = profile;
  const int dir = direction >= 0 ? 1 : -1;
  if (m_mode == Mode::Idle || dir != m_dir) m_speed = std::min(profile.startSpeed, profile.speed);
  m_dir = dir;
  m_mode = Mode::Velocity;
  StartPhase();
}

void SimAxis::StartPhase() {
  // A move reports its phase from the moment it is commanded, before time has passed.
  if (m_phase == Phase::None) m_phase = m_speed < m_profile.speed ? Phase::Accel : Phase::Constant;
}

void SimAxis::SlowStop() {
  if (m_mode == Mode::Idle) return;
  m_mode = Mode::Stopping;
  m_phase = Phase::Decel;
}

void SimAxis::QuickStop() { Rest(); }

void SimAxis::Shift(double delta) {
  m_pos += delta;
  m_target += delta;
}

void SimAxis::Step(double dt) {
  if (m_mode == Mode::Idle || dt <= 0) return;
  if ((m_dir > 0 && m_blockedPlus) || (m_dir < 0 && m_blockedMinus)) {
    Rest();
    return;
  }
  const double start = std::min(m_profile.startSpeed, m_profile.speed);
  const double accel = Rate(start, m_profile.speed, m_profile.accelMs);
  const double decel = Rate(start, m_profile.speed, m_profile.decelMs);
  const double before = m_speed;

  if (m_mode == Mode::Stopping) {
    // An infinite deceleration drops the speed to zero in one step, which then rests.
    m_speed -= (decel == kInfinite ? m_speed : decel * dt);
    if (m_speed <= start) {
      Rest();
      return;
    }
  } else {
    double next = m_speed < m_profile.speed ? std::min(m_profile.speed, m_speed + accel * dt)
                                            : std::max(m_profile.speed, m_speed - decel * dt);
    if (m_mode == Mode::Position) {
      // The fastest speed from which the deceleration still ends exactly at the target.
      const double remaining = std::abs(m_target - m_pos);
      // From v² = start² + 2·decel·remaining; e.g. start 100, decel 5000, 1 pulse left gives about
      // 141.
      const double arrive = decel == kInfinite ? kInfinite
                                               : std::sqrt(start * start + 2 * decel * remaining);
      // Never capped below the start speed, so the move does not crawl toward the target.
      next = std::min(next, std::max(arrive, start));
    }
    m_speed = next;
  }

  // The 1e-9 tolerance keeps rounding noise from flipping the phase.
  if (m_speed > before + 1e-9) {
    m_phase = Phase::Accel;
  } else if (m_speed < before - 1e-9) {
    m_phase = Phase::Decel;
  } else {
    m_phase = m_mode == Mode::Stopping ? Phase::Decel : Phase::Constant;
  }

  const double travel = m_speed * dt;
  // A step that would reach the target snaps onto it exactly and rests, with no overshoot.
  if (m_mode == Mode::Position && travel >= std::abs(m_target - m_pos)) {
    m_pos = m_target;
    Rest();
    return;
  }
  m_pos += travel * m_dir;
  // Bounds are checked only in the direction of travel.
  if (m_pos >= m_plus && m_dir > 0) {
    m_pos = m_plus;
    Rest();
  } else if (m_pos <= m_minus && m_dir < 0) {
    m_pos = m_minus;
    Rest();
  }
}

}  // namespace velmora::sim
