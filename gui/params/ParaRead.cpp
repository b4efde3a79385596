/*
 * Reads one drive's parameters into the session's DriveSettings through a ParamReadSweep inside a
 * progress dialog. OnSweepEnd sets readResult to 1 only on success. Run wraps the modal loop and
 * returns that result.
 */
#include "gui/params/ParaRead.h"

#include "core/drive/DriveState.h"
#include "core/params/DriveSettings.h"
#include "core/params/ParamReadSweep.h"
#include "gui/app/AppSession.h"
#include "gui/common/Trace.h"
#include "gui/app/AppSession.h"

namespace velmora {

ParaRead::ParaRead(QWidget* parent, std::int32_t driveId)
    : SweepProgressDialog(parent, QStringLiteral("paraRead"), QStringLiteral("Parameter Read"),
                          kTimerPeriodMs,
                          std::make_unique<ParamReadSweep>(Session().DriveLink(), driveId,
                                                           Session().DriveSettings)) {
  qCDebug(lcTrace, "PARAREAD_INIT1");
}

int ParaRead::Run(QWidget* parent, std::int32_t driveId, bool* cancelled) {
  // The dialog lives on the stack, so its results are read after exec returns and before it is
  // destroyed.
  ParaRead dialog(parent, driveId);
  dialog.exec();
  if (cancelled) *cancelled = dialog.Cancelled();
  return dialog.readResult();
}

void ParaRead::done(int result) {
  // The base close runs first; the state check after it decides the cleanup. For example, Escape
  // before the first tick leaves the sweep cancelled with NextNumber 0, so the drive's earlier
  // values are forgotten rather than shown as current.
  SweepProgressDialog::done(result);
  // Cut short before its first request: the sweep had not yet marked the old values unknown.
  const auto& sweep = static_cast<const ParamReadSweep&>(Machine());
  if (Cancelled() && sweep.NextNumber() == 0)
    ForgetParameterValues(Session().DriveSettings, sweep.DriveId());
}

void ParaRead::OnSweepEnd(bool succeeded) {
  m_readResult = succeeded ? 1 : 0;
  qCDebug(lcTrace, "PARAREAD_TIMEREND");
}

}  // namespace velmora
