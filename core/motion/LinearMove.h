#pragma once

#include <cstdint>
#include <string>

#include "core/i18n/Language.h"

#include "core/drive/DriveState.h"

namespace velmora {

class Link;

// Motor 2's "<<" / ">>" of the two-axis test: the next present drive below / above `from` that
// is not `except`, wrapping round the bus; 0 when there is none.
int PreviousPresentDriveExcept(const DriveRecordTable& table, int from, int except);
int NextPresentDriveExcept(const DriveRecordTable& table, int from, int except);

// One axis of a two-axis linear move.
struct LinearAxis {
  std::uint8_t drive = 0;
  std::int32_t pulse = 0;
  std::int32_t speed = 0;
  std::uint32_t accelTime = 0;
  std::uint32_t decelTime = 0;
};

// The common reference of both axes: the pulse count of larger magnitude, the second axis's
// on equal magnitudes (1000 / -4000 -> -4000; 3000 / -3000 -> -3000).
std::int32_t LinearReference(std::int32_t pulse1, std::int32_t pulse2);

// Which request of a linear start failed.
enum class LinearStep { None, Load1, Load2, Start1, Start2 };

struct LinearStartOutcome {
  int result = 1;  // of the failed request; 1 when all went through
  LinearStep failed = LinearStep::None;
  // DriveFailureText of the failed request, taken before the stops that follow a failed start
  // could replace its reply (a refused start would otherwise be reported with the stop's status).
  std::string failureText;
  std::uint8_t refusalCode = 0;  // the refusal's code when result is kDriveRefused
};

// Loads both axes with Darvix_SetLinearMove and starts them with Darvix_StartLinearMove, axis 1
// first (not logged). A failed load sends nothing more. A start that fails stops what may be
// running with Darvix_StopLinearMove (axis 1, and axis 2 when its own start failed, since its
// reply may only have been lost): one axis of an interpolated move never runs alone.
LinearStartOutcome StartLinearPair(Link& link, const LinearAxis& axis1,
                                   const LinearAxis& axis2,
                                   Language language = Language::Korean);

}  // namespace velmora
