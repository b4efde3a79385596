/*
 * Builds the --stats text: a header row, one row per drive, and a total row only when at least one
 * drive is listed. Every cell becomes a string first, so that column widths can be measured over
 * all rows before any line is written.
 */
#include "cli/StatsTable.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace velmora::cli {
namespace {

constexpr std::array<const char*, 10> kHeader = {
    "ID",      "requests",   "replies",    "timeouts",   "crc_failures",
    "resends", "retries",    "rtt_min_ms", "rtt_med_ms", "rtt_max_ms"};

using Row = std::array<std::string, kHeader.size()>;

// A drive with no timed round trip shows "-". Otherwise the time has three decimals: 1.5 gives
// "1.500".
std::string Ms(double ms, bool timed) {
  if (!timed) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", ms);
  return text;
}

Row RowOf(const std::string& id, const DriveLinkStats& d) {
  // Keys all three time columns on roundTrips, so min, median and max show or hide together.
  const bool timed = d.roundTrips > 0;
  return {id,
          std::to_string(d.requests),
          std::to_string(d.replies),
          std::to_string(d.timeouts),
          std::to_string(d.crcFailures),
          std::to_string(d.resends),
          std::to_string(d.retries),
          Ms(d.roundTripMinMs, timed),
          Ms(d.roundTripMedianMs, timed),
          Ms(d.roundTripMaxMs, timed)};
}

}  // namespace

std::string LinkStatsTable(const LinkStatsSnapshot& stats) {
  std::vector<Row> rows;
  Row header;
  std::copy(kHeader.begin(), kHeader.end(), header.begin());
  rows.push_back(header);
  for (const DriveLinkStats& d : stats.drives) rows.push_back(RowOf(std::to_string(d.driveId), d));
  if (!stats.drives.empty()) rows.push_back(RowOf("total", stats.totals));

  // Each column's width is its longest cell, header included. Cells are padded on the left: a
  // 3-character cell in a 12-wide column gets 9 spaces after the two-space separator.
  std::array<std::size_t, kHeader.size()> width{};
  for (const Row& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  std::string text;
  for (const Row& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) text += "  ";
      text.append(width[c] - row[c].size(), ' ');
      text += row[c];
    }
    text += '\n';
  }
  return text;
}

}  // namespace velmora::cli
