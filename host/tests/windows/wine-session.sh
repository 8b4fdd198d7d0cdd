#!/usr/bin/env bash
# wine-session.sh start|stop
# start: creates the prefix once (cached in the build folder) and warms it. Each test then runs
# with its own copy of it, wineserver and display (wine-test.sh).
# stop: ends a wineserver still running on the shared prefix.
set -uo pipefail
source "$(dirname "$0")/wine-env.sh"

ready="$QUENLARK_WINE_ROOT/prefix-ready"
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'

quiet() { "$@" </dev/null >/dev/null 2>&1; }

create_prefix() {
  rm -rf "$WINEPREFIX" "$ready"
  quiet wine cmd /c exit 0 || return 1
  # Each run points the roaming application data folder at its own folder through this variable.
  quiet wine reg add "$shell_folders" /v AppData /t REG_EXPAND_SZ /d '%QUENLARK_TEST_APPDATA%' /f
  quiet wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f
  # The registry reaches the prefix's files when the server ends.
  quiet wineserver -k
  wineserver -w
  touch "$ready"
}

case "${1:-}" in
  start)
    quiet wineserver -k
    wineserver -w 2>/dev/null
    unset DISPLAY
    [ -f "$ready" ] || create_prefix || { echo "cannot create the Wine prefix" >&2; exit 1; }
    ;;
  stop)
    quiet wineserver -k
    wineserver -w 2>/dev/null
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
exit 0
