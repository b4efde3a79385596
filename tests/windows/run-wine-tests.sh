#!/usr/bin/env bash
# The Windows build under wine: its unit and GUI tests (ctest; the GUI tests serve their
# in-process simulator on a linked COM port pair), then the Win32 serial code against the
# simulator of a Linux build, which serves a pseudo-terminal that wine maps to COM5 and COM12,
# and last velmora.exe on the real windows platform on a virtual display, connected to that
# simulator, taking its screenshots (BUILD_WIN/wine-tests/screenshots).
#   tests/windows/run-wine-tests.sh BUILD_WIN BUILD_LINUX [ctest options]
# BUILD_WIN is a build with cmake/mingw-w64.cmake; BUILD_LINUX holds velmora-sim and velmora-cli.
# The wine prefix lives in BUILD_WIN/wineprefix (made on the first run, about 700 MB).
set -euo pipefail

win="$(cd "$1" && pwd)"
linux="$(cd "$2" && pwd)"
shift 2

work="$win/wine-tests"
sim="$linux/sim/velmora-sim"
linux_cli="$linux/cli/velmora-cli"
cli="$win/cli/velmora-cli.exe"
check="$win/tests/windows/port_check.exe"
app="$win/gui/velmora.exe"

# shellcheck source=tests/windows/wine-session.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-session.sh"

mkdir -p "$work"
cd "$work"
rm -f ./*.cpd ./*.txt

sim_pid=""
failures=0

stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
cleanup() {
  stop_sim
  wine_line_pair_stop
  wine_session_stop
}
trap cleanup EXIT

start_sim() {
  rm -f "$bus"
  "$sim" --drives "${1:-3,7}" --no-console --link "$bus" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 500); do
    [ -e "$bus" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.01
  done
  echo "run-wine-tests: the simulator did not start" >&2
  cat "$work/sim.out" >&2
  exit 1
}

pass() { echo "ok   $1"; }
fail() {
  echo "FAIL $1" >&2
  failures=$((failures + 1))
}
# Every wine program gets a bound, so that a hang fails the run instead of stalling it.
wine_run() { timeout 120 wine "$@" </dev/null; }

wine_session_start "$win"
bus="$wine_bus"

echo "== unit and GUI tests under wine"
wine_line_pair_start
if ctest --test-dir "$win" --output-on-failure "$@"; then pass "ctest in $win"; else fail "ctest in $win"; fi
wine_line_pair_stop

echo "== Win32 serial code against the simulator"
start_sim

ports="$(wine_run "$cli" ports | tr -d '\r')"
if grep -qx COM5 <<<"$ports" && grep -qx COM12 <<<"$ports"; then
  pass "ports lists COM5 and COM12"
else
  fail "ports lists COM5 and COM12 (got: $(tr '\n' ' ' <<<"$ports"))"
fi

# COM9 is not mapped: the open fails as on a machine without that port.
status=0
wine_run "$cli" --lang ko --port COM9 scan >/dev/null 2>port-error.txt || status=$?
if [ "$status" -eq 4 ] && tr -d '\r' <port-error.txt | grep -qx "포트 초기화 실패"; then
  pass "a port that does not exist: 포트 초기화 실패, exit 4"
else
  fail "a port that does not exist (exit $status: $(tr -d '\r' <port-error.txt))"
fi

expected_scan="$("$linux_cli" --port "$bus" scan 2>/dev/null)"
for port in COM5 COM12; do
  scan="$(wine_run "$cli" --port "$port" scan 2>/dev/null | tr -d '\r')" || true
  if [ "$(cut -f1 <<<"$scan" | tr '\n' ' ')" = "3 7 " ] && [ "$scan" = "$expected_scan" ]; then
    pass "scan over $port finds drives 3 and 7, as on Linux"
  else
    fail "scan over $port (got: $scan)"
  fi
done

# The Winsock code: the same scan through ser2net in front of the simulator's line, as raw TCP
# and as Telnet with COM-port control.
free_tcp_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
for mode in tcp rfc2217; do
  tcp_port="$(free_tcp_port)"
  accepter="tcp,"
  [ "$mode" = rfc2217 ] && accepter="telnet(rfc2217),tcp,"
  printf 'connection: &sim\n  accepter: %s127.0.0.1,%s\n  enable: on\n  connector: serialdev,%s,115200n81,local\n' \
    "$accepter" "$tcp_port" "$(readlink -f "$bus")" >"$work/ser2net.yaml"
  /usr/sbin/ser2net -n -c "$work/ser2net.yaml" -P "$work/ser2net.pid" >"$work/ser2net.out" 2>&1 &
  ser2net_pid=$!
  for _ in $(seq 500); do
    (exec 3<>"/dev/tcp/127.0.0.1/$tcp_port") 2>/dev/null && break
    sleep 0.01
  done
  scan="$(wine_run "$cli" --port "$mode://127.0.0.1:$tcp_port" scan 2>/dev/null | tr -d '\r')" || true
  kill "$ser2net_pid" 2>/dev/null || true
  wait "$ser2net_pid" 2>/dev/null || true
  if [ "$scan" = "$expected_scan" ]; then
    pass "scan over $mode:// through ser2net finds drives 3 and 7, as on Linux"
  else
    fail "scan over $mode:// through ser2net (got: $scan)"
  fi
done

"$linux_cli" --port "$bus" param dump 3 linux.cpd >/dev/null 2>&1 || fail "param dump on Linux"
if wine_run "$cli" --port COM5 param dump 3 windows.cpd >/dev/null 2>&1 &&
  cmp -s linux.cpd windows.cpd; then
  pass "param dump byte for byte as on Linux"
else
  fail "param dump byte for byte as on Linux"
fi

# A link to a parameter file stays a link; the file it names gets the new bytes.
printf 'old\r\n' >real.cpd
ln -s real.cpd link.cpd
if wine_run "$cli" --port COM5 param dump 3 link.cpd >/dev/null 2>&1 && [ -L link.cpd ] &&
  cmp -s real.cpd linux.cpd; then
  pass "param dump through a link replaces the file it names"
else
  fail "param dump through a link replaces the file it names"
fi

if wine_run "$check" close COM5 | tr -d '\r'; then
  pass "close during a wait"
else
  fail "close during a wait"
fi

# The simulator dies while a wait is under way.
# The simulator is killed only once the check waits: on a loaded machine wine alone can take
# tens of seconds to start, so the readiness wait runs as long as the check's own bound.
wine_run "$check" hangup COM5 >hangup.txt 2>&1 &
check_pid=$!
while ! grep -q READY hangup.txt 2>/dev/null; do
  kill -0 "$check_pid" 2>/dev/null || break
  sleep 0.05
done
kill -KILL "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
if wait "$check_pid"; then
  grep -v READY hangup.txt | tr -d '\r'
  pass "line gone during a wait"
else
  tr -d '\r' <hangup.txt
  fail "line gone during a wait"
fi
rm -f "$bus"

# The application on the real windows platform (not the offscreen one of the tests) on a
# virtual display: it starts, connects to the simulator over COM5 and saves its windows. The
# wineserver starts again inside the display's session, so that wine's desktop uses it.
if [ -f "$app" ]; then
  echo "== velmora.exe on a virtual display"
  start_sim 1,3,7
  wine_session_stop
  rm -rf screenshots
  unset WINEQT_QPA_PLATFORM
  status=0
  timeout 600 xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    setsid wineserver -f -p </dev/null >/dev/null 2>&1 &
    wine "$1" --port COM5 --screenshots screenshots </dev/null' _ "$app" >app.out 2>&1 || status=$?
  if [ "$status" -eq 0 ] && [ -s screenshots/main.png ] && [ -s screenshots/main-connected.png ]; then
    pass "velmora.exe on the windows platform, connected over COM5 ($(ls screenshots | wc -l) screenshots)"
  else
    tr -d '\r' <app.out | tail -n 20 >&2
    fail "velmora.exe on the windows platform (exit $status)"
  fi
  stop_sim
  wine_session_stop
fi

if [ "$failures" -ne 0 ]; then
  echo "run-wine-tests: $failures failed" >&2
  exit 1
fi
echo "run-wine-tests: all passed"
