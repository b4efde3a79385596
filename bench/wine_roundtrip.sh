#!/usr/bin/env bash
# Darvix_GetSlaveInfo round trips against one simulator: the Windows build under wine (COM5)
# beside the Linux build on the same pseudo-terminal, median and p99 of each and their ratio.
# wine's own overhead makes the ratio about 10: the figure is there to catch regressions.
#   bench/wine_roundtrip.sh BUILD_WIN BUILD_LINUX [N]    (N round trips each, default 2000)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
win="$(cd "$1" && pwd)"
linux="$(cd "$2" && pwd)"
count="${3:-2000}"

cmake --build "$linux" --target roundtrip_timer velmora-sim >/dev/null
cmake --build "$win" --target roundtrip_timer >/dev/null

work="$win/wine-bench"
mkdir -p "$work"
# shellcheck source=tests/windows/wine-session.sh
source "$root/tests/windows/wine-session.sh"

sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  wine_session_stop
}
trap cleanup EXIT

wine_session_start "$win"
bus="$wine_bus"
rm -f "$bus"
"$linux/sim/velmora-sim" --drives 3 --no-console --link "$bus" >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 500); do
  [ -e "$bus" ] && break
  sleep 0.01
done

field() { sed -n "s/.*$1=\\([0-9.]*\\).*/\\1/p" <<<"$2"; }
linux_out="$("$linux/bench/roundtrip/roundtrip_timer" "$bus" "$count")"
wine_out="$(cd "$work" && timeout 600 wine "$win/bench/roundtrip/roundtrip_timer.exe" COM5 "$count" </dev/null | tr -d '\r')"

printf '%-22s %12s %12s\n' "GetSlaveInfo x$count" "median (us)" "p99 (us)"
printf '%-22s %12s %12s\n' "Linux (POSIX)" "$(field median_us "$linux_out")" "$(field p99_us "$linux_out")"
printf '%-22s %12s %12s\n' "wine (Win32)" "$(field median_us "$wine_out")" "$(field p99_us "$wine_out")"
awk -v lm="$(field median_us "$linux_out")" -v wm="$(field median_us "$wine_out")" \
  -v lp="$(field p99_us "$linux_out")" -v wp="$(field p99_us "$wine_out")" \
  'BEGIN { printf "%-22s %12.2f %12.2f\n", "ratio wine / Linux", wm / lm, wp / lp }'
