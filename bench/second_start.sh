#!/usr/bin/env bash
# How long `make run` takes to show the window when nothing changed since the last build: the time
# from starting make to the window "Quenlark" being mapped, under Xvfb with openbox and fresh
# per-user folders. Usage: bench/second_start.sh [RUNS]   (default 3; run it in a network namespace
# of its own when something else may hold port 47831).
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
work=$(mktemp -d /tmp/quenlark-second-start.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  x_session_stop 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "second-start: $*" >&2; exit 1; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Polls `$@` every 50 ms for at most `seconds`.
wait_for() {
  local seconds=$1
  shift
  local deadline=$(($(now_ms) + seconds * 1000))
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

source host/tests/shell/x_session.sh
x_session_start "$work/x" bus || fail "no X session"

# Brings the build up to date first, so that the timed runs find nothing to do.
make --no-print-directory web >/dev/null || fail "the page does not build"
make --no-print-directory build/src/shell/quenlark >/dev/null || fail "the app does not build"

for run in $(seq 1 "$runs"); do
  home="$work/home$run"
  mkdir -p "$home/data" "$home/cache" "$home/config" "$home/runtime"
  chmod 700 "$home/runtime"
  started=$(now_ms)
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
    make --no-print-directory run >"$work/run$run.log" 2>&1 &
  app=$!
  shown() {
    xdotool search --all --onlyvisible --name '^Quenlark$' >/dev/null 2>&1 && return 0
    kill -0 "$app" 2>/dev/null || fail "make run ended before the window showed: $(tail -n 5 "$work/run$run.log")"
    return 1
  }
  wait_for 60 shown || fail "no window within 60 s"
  echo "run $run: window shown $(($(now_ms) - started)) ms after make run started"
  wid=$(xdotool search --all --onlyvisible --name '^Quenlark$' | head -n1)
  wmctrl -i -c "$wid"
  wait_for 20 sh -c "! kill -0 $app 2>/dev/null" || kill -9 "$app"
  wait "$app" 2>/dev/null
done
