# Sourced by the wine tests and the wine benchmark: a private wine prefix in the Windows build
# folder whose COM5 and COM12 are the path $wine_bus (WIN_BUILD/wine-bus, where the simulator
# puts its --link), with a persistent wineserver.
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
  local bus="$wine_bus"
  wine_session_stop
  # The port entries are read when wine boots: a new prefix boots twice.
  if ! grep -qF "\"COM12\"=\"$bus\"" "$WINEPREFIX/system.reg" 2>/dev/null; then
    echo "wine: preparing the prefix $WINEPREFIX" >&2
    wine_session_boot -i
    local ports="HKLM\\Software\\Wine\\Ports"
    wine reg add "$ports" /v COM5 /t REG_SZ /d "$bus" /f </dev/null >/dev/null 2>&1
    wine reg add "$ports" /v COM12 /t REG_SZ /d "$bus" /f </dev/null >/dev/null 2>&1
    wine_session_stop
  fi
  wine_session_boot
}
