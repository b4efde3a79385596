#pragma once

#include <QLoggingCategory>

// Debug trace lines ("OnMotortest() %d", "~CMainFrame" ...): off unless enabled with
// QT_LOGGING_RULES="velmora.trace.debug=true"; never shown to the user.
Q_DECLARE_LOGGING_CATEGORY(lcTrace)
