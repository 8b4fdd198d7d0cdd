#!/usr/bin/env bash
# wine-session.sh start|stop
# start: creates the prefix once (cached in the build folder), starts an X display with a window
# manager for the Windows programs, then a persistent wineserver in this network namespace (the
# Windows programs' sockets are made there), and warms it.
# stop: ends the wineserver with all its service processes, then the display.
set -uo pipefail
source "$(dirname "$0")/wine-env.sh"
source "$(dirname "$0")/../shell/x_session.sh"

ready="$QUENLARK_WINE_ROOT/prefix-ready"
session="$QUENLARK_WINE_ROOT/session"
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'

quiet() { "$@" </dev/null >/dev/null 2>&1; }

# The local application data folder likewise, set at every start so that a prefix made before
# it was gets it too.
point_local_appdata() {
  quiet wine reg add "$shell_folders" /v "Local AppData" /t REG_EXPAND_SZ \
    /d '%QUENLARK_TEST_LOCALAPPDATA%' /f
}

create_prefix() {
  rm -rf "$WINEPREFIX" "$ready"
  quiet wine cmd /c exit 0 || return 1
  # Each run points the roaming application data folder at its own folder through this variable.
  quiet wine reg add "$shell_folders" /v AppData /t REG_EXPAND_SZ /d '%QUENLARK_TEST_APPDATA%' /f
  quiet wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f
  # Web addresses go to a recorder, never to a real browser: the tests read what was opened.
  printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/session/browser.log"\n' "$QUENLARK_WINE_ROOT" \
    >"$QUENLARK_WINE_ROOT/test-browser"
  chmod +x "$QUENLARK_WINE_ROOT/test-browser"
  quiet wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ \
    /d "$QUENLARK_WINE_ROOT/test-browser" /f
  # The registry reaches the prefix's files when the server ends.
  quiet wineserver -k
  wineserver -w
  touch "$ready"
}

start_display() {
  rm -rf "$session"
  mkdir -p "$session"
  # A number no other session holds, through the desktop sessions' lock (which the Xvfb keeps
  # while it runs), and -noreset so that a client leaving before openbox comes cannot reset it.
  x_session_lock_display "${X_SESSION_FIRST_DISPLAY:-20}" || { echo "no display number is free" >&2; return 1; }
  setsid Xvfb ":$x_session_number" -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset \
    3>"$session/display-number" </dev/null >/dev/null 2>"$session/xvfb.err" &
  echo $! >"$session/xvfb.pid"
  exec {x_session_lock}>&-
  local deadline=$(($(x_session_now_ms) + ${X_SESSION_SECONDS:-90} * 1000)) status
  while true; do
    x_session_display_reported "$session/display-number" "$(cat "$session/xvfb.pid")"
    status=$?
    [ "$status" -eq 1 ] && [ "$(x_session_now_ms)" -lt "$deadline" ] || break
    sleep 0.05
  done
  [ "$status" -eq 0 ] || { echo "Xvfb did not start: $(tail -n 3 "$session/xvfb.err")" >&2; return 1; }
  export DISPLAY=":$(tr -dc 0-9 <"$session/display-number")"
  echo "$DISPLAY" >"$session/display"
  setsid openbox </dev/null >/dev/null 2>"$session/openbox.err" &
  echo $! >"$session/openbox.pid"
}

stop_display() {
  for name in openbox xvfb; do
    [ -f "$session/$name.pid" ] && kill "$(cat "$session/$name.pid")" 2>/dev/null
  done
  rm -rf "$session"
}

case "${1:-}" in
  start)
    # A server left from another namespace would make our sockets there.
    quiet wineserver -k
    wineserver -w 2>/dev/null
    stop_display
    unset DISPLAY
    [ -f "$ready" ] || create_prefix || { echo "cannot create the Wine prefix" >&2; exit 1; }
    start_display || exit 1
    setsid wineserver -f -p </dev/null >/dev/null 2>&1 &
    quiet wine cmd /c exit 0
    point_local_appdata
    ;;
  stop)
    quiet wineserver -k
    wineserver -w 2>/dev/null
    stop_display
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
exit 0
