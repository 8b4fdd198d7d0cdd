#!/usr/bin/env bash
# wine-test.sh [--display] COMMAND [ARGS...]
# Runs one Windows test in a network, mount and process namespace of its own: its own copy of the
# session's prefix (an overlay, so nothing it writes reaches the shared one), its own wineserver (which makes
# the Windows programs' sockets, so it must share the test's network), and with --display its own
# X display with openbox. Tests of this kind then run side by side, each with port 47831 to itself.
set -uo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
: "${QUENLARK_WINE_ROOT:?QUENLARK_WINE_ROOT must name the folder that holds the Wine prefix}"
[ -f "$QUENLARK_WINE_ROOT/prefix-ready" ] || { echo "no Wine prefix: wine-session.sh start runs first" >&2; exit 1; }

if [ "${1:-}" != --inside ]; then
  work=$(mktemp -d /tmp/quenlark-wine-test.XXXXXX)
  # A process namespace too: when the test ends, or is ended by a time-out, its wineserver and
  # display end with it instead of lingering.
  # unshare makes every mount private, which needs "/" to be a mount point: under a chroot it is
  # not. There the mounts are left as they are, but only when none is shared with another
  # namespace, so this test's overlay can never show outside it.
  propagation=private
  if ! unshare -m true 2>/dev/null; then
    if grep -q ' shared:' /proc/self/mountinfo; then
      echo "wine-test: cannot make this test's mounts private (\"/\" is no mount point and mounts are shared)" >&2
      rm -rf "$work"
      exit 1
    fi
    propagation=unchanged
  fi
  unshare -m --propagation "$propagation" -n -p -f --mount-proc --kill-child bash "$0" --inside "$work" "$@"
  status=$?
  rm -rf "$work"
  exit "$status"
fi

work=$2
shift 2
with_display=no
if [ "${1:-}" = --display ]; then
  with_display=yes
  shift
fi
ip link set lo up || exit 1
# Mounts made here stay in this namespace (none of its mounts is shared) and end with it.
mkdir -p "$work/prefix" "$work/upper" "$work/overlay-work" "$work/home"
mount -t overlay overlay \
  -o "lowerdir=$QUENLARK_WINE_ROOT/prefix,upperdir=$work/upper,workdir=$work/overlay-work" \
  "$work/prefix" || { echo "cannot mount this test's copy of the Wine prefix" >&2; exit 1; }
export QUENLARK_WINE_PREFIX="$work/prefix" QUENLARK_WINE_HOME="$work/home"
export QUENLARK_WINE_TEST_DIR="$work"
source "$scripts/wine-env.sh"

# Each Wine step is bounded, so a Wine that hangs fails the test with the step's name instead of
# running into the test's own time-out with nothing said.
bounded() {
  local seconds=$1 what=$2
  shift 2
  timeout -k 5 "$seconds" "$@" </dev/null >/dev/null 2>&1
  local status=$?
  [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || echo "wine-test: $what took over ${seconds}s" >&2
  return "$status"
}

stop_all() {
  bounded 60 "ending the wineserver" wineserver -k
  bounded 60 "waiting for the wineserver to end" wineserver -w
  [ "$with_display" = no ] || x_session_stop
}
trap stop_all EXIT

if [ "$with_display" = yes ]; then
  source "$scripts/../shell/x_session.sh"
  X_SESSION_TRACE="[wine-test] " x_session_start "$work/x" || exit 1
fi
setsid wineserver -f -p </dev/null >/dev/null 2>&1 &
# Web addresses go to this test's own recorder, never to a real browser: the test reads what was
# opened from $QUENLARK_WINE_TEST_DIR/browser.log.
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/browser.log"\n' "$work" >"$work/test-browser"
chmod +x "$work/test-browser"
bounded 120 "the first Wine program" \
  wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ /d "$work/test-browser" /f ||
  { echo "the Wine prefix does not start" >&2; exit 1; }

QUENLARK_TEST_OWN_NETWORK=inherited "$@"
