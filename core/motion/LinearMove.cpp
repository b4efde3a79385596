/*
 * Finds drives for the two-axis test and starts an interpolated move. The drive searches walk IDs
 * 1 to 99, skipping entries with drive type 0 and one excluded ID. StartLinearPair loads both axes
 * with one shared reference, then starts them in order. It captures the failure text and refusal
 * code before any stop request can replace the link's reply state.
 */
#include "core/motion/LinearMove.h"

#include <algorithm>
#include <cstdlib>

#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/link/Link.h"
#include "core/motion/FailureText.h"

namespace velmora {

namespace {
bool Eligible(const DriveRecordTable& table, int id, int except) {
  return id != except && table[id].driveType != 0;
}
}  // namespace

int PreviousPresentDriveExcept(const DriveRecordTable& table, int from, int except) {
  // from above 99 starts the search at 99. The second loop wraps round the whole bus, so from
  // itself is returned when it is the only eligible drive.
  for (int id = std::min(from, 100) - 1; id >= 1; --id)
    if (Eligible(table, id, except)) return id;
  for (int id = 99; id >= 1; --id)
    if (Eligible(table, id, except)) return id;
  return 0;
}

int NextPresentDriveExcept(const DriveRecordTable& table, int from, int except) {
  // The wrap loop covers 1 to from, so from itself is found last.
  for (int id = std::max(from, 0) + 1; id <= 99; ++id)
    if (Eligible(table, id, except)) return id;
  for (int id = 1; id <= from && id <= 99; ++id)
    if (Eligible(table, id, except)) return id;
  return 0;
}

std::int32_t LinearReference(std::int32_t pulse1, std::int32_t pulse2) {
  const long long magnitude1 = std::llabs(static_cast<long long>(pulse1));
  const long long magnitude2 = std::llabs(static_cast<long long>(pulse2));
  // Widening to long long keeps the magnitude of INT32_MIN representable. The strict > gives ties
  // to pulse2.
  return magnitude1 > magnitude2 ? pulse1 : pulse2;
}

LinearStartOutcome StartLinearPair(Link& link, const LinearAxis& axis1,
                                   const LinearAxis& axis2, Language language) {
  const std::int32_t reference = LinearReference(axis1.pulse, axis2.pulse);
  LinearStartOutcome outcome;
  // Both axes carry the same reference, which is what ties their motion together.
  const auto load = [&](const LinearAxis& axis) {
    return Darvix_SetLinearMove(link, axis.drive, axis.pulse, axis.speed, reference,
                                axis.accelTime, axis.decelTime);
  };
  const auto failed = [&](LinearStep step) {
    outcome.failed = step;
    outcome.failureText = DriveFailureText(link, outcome.result, language);
    if (outcome.result == kDriveRefused) outcome.refusalCode = link.ReplyStatus();
  };
  if ((outcome.result = load(axis1)) != 1) {
    failed(LinearStep::Load1);
    return outcome;
  }
  if ((outcome.result = load(axis2)) != 1) {
    failed(LinearStep::Load2);
    return outcome;
  }
  if ((outcome.result = Darvix_StartLinearMove(link, axis1.drive)) != 1) {
    failed(LinearStep::Start1);
    // Axis 2 was never started, so only axis 1, whose reply may have been lost, is stopped.
    Darvix_StopLinearMove(link, axis1.drive);
    return outcome;
  }
  if ((outcome.result = Darvix_StartLinearMove(link, axis2.drive)) != 1) {
    failed(LinearStep::Start2);
    Darvix_StopLinearMove(link, axis1.drive);
    // The guard avoids a second stop to the same drive when both axes name it.
    if (axis2.drive != axis1.drive) Darvix_StopLinearMove(link, axis2.drive);
  }
  return outcome;
}

}  // namespace velmora
