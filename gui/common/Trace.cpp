#include "gui/common/Trace.h"

// Debug and info trace lines stay off unless the logging rules enable them.
Q_LOGGING_CATEGORY(lcTrace, "velmora.trace", QtWarningMsg)
