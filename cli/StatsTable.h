#pragma once

#include <string>

#include "core/link/LinkStats.h"

namespace velmora::cli {

// The --stats table: a header line, one line per drive ID that saw a request, then "total"
// when there was any. Columns are right-aligned and separated by at least two spaces; a drive
// without a reply shows "-" for its round-trip times (ms, three decimals).
std::string LinkStatsTable(const LinkStatsSnapshot& stats);

}  // namespace velmora::cli
