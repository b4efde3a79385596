# Sourced by the wine tests and the wine benchmark: a private wine prefix in the Windows build
# folder whose COM5 and COM12 are the path $wine_bus (WIN_BUILD/wine-bus, where the simulator
# puts its --link), and COM20 and COM21 the two ends of a linked pair of pseudo-terminals
# ($wine_sim_line, $wine_app_line: wine_line_pair_start) for the GUI tests, whose in-process
# simulator serves COM20 while the application opens COM21; with a persistent wineserver.
#   wine_session_start WIN_BUILD    ...    wine_session_stop

# wine's background services inherit the output of whoever starts them first, and a wineserver
# that makes the simulator's pty its controlling terminal dumps its objects when the simulator
# ends: the server and the boot run in sessions of their own with nothing of ours open.
wine_session_boot() {
  setsid wineserver -f -p </dev/null >/dev/null 2>&1 &
  setsid wine wineboot "$@" </dev/null >/dev/null 2>&1
}

wine_session_stop() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}

wine_session_start() {
  export WINEPREFIX="$1/wineprefix"
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  wine_bus="$1/wine-bus"
  wine_sim_line="$1/wine-sim-line"
  wine_app_line="$1/wine-app-line"
  local bus="$wine_bus"
  wine_session_stop
  # The port entries are read when wine boots: a new prefix boots twice.
  if ! grep -qF "\"COM21\"=\"$wine_app_line\"" "$WINEPREFIX/system.reg" 2>/dev/null; then
    echo "wine: preparing the prefix $WINEPREFIX" >&2
    wine_session_boot -i
    local ports="HKLM\\Software\\Wine\\Ports"
    wine reg add "$ports" /v COM5 /t REG_SZ /d "$bus" /f </dev/null >/dev/null 2>&1
    wine reg add "$ports" /v COM12 /t REG_SZ /d "$bus" /f </dev/null >/dev/null 2>&1
    wine reg add "$ports" /v COM20 /t REG_SZ /d "$wine_sim_line" /f </dev/null >/dev/null 2>&1
    wine reg add "$ports" /v COM21 /t REG_SZ /d "$wine_app_line" /f </dev/null >/dev/null 2>&1
    wine_session_stop
  fi
  wine_session_boot
}

# The linked pair: socat joins two new pseudo-terminals. This shell keeps both ends open, so
# that a program closing its end (every test closes the port) does not hang the pair up.
wine_line_pair_start() {
  rm -f "$wine_sim_line" "$wine_app_line"
  setsid socat pty,rawer,link="$wine_sim_line" pty,rawer,link="$wine_app_line" \
    </dev/null >/dev/null 2>&1 &
  wine_line_pair_pid=$!
  local _
  for _ in $(seq 500); do
    [ -e "$wine_sim_line" ] && [ -e "$wine_app_line" ] && break
    sleep 0.01
  done
  if ! [ -e "$wine_sim_line" ] || ! [ -e "$wine_app_line" ]; then
    echo "wine: socat made no line pair" >&2
    return 1
  fi
  exec {wine_sim_hold}<>"$wine_sim_line" {wine_app_hold}<>"$wine_app_line"
  export VELMORA_TEST_SIM_PORT=COM20 VELMORA_TEST_APP_PORT=COM21
}

wine_line_pair_stop() {
  if [ -n "${wine_line_pair_pid:-}" ]; then
    exec {wine_sim_hold}<&- {wine_app_hold}<&-
    kill "$wine_line_pair_pid" 2>/dev/null || true
    wait "$wine_line_pair_pid" 2>/dev/null || true
    wine_line_pair_pid=""
  fi
}
