# Sourced by the scripts that drive windows: an X display (Xvfb) with openbox managing it, and a
# session bus when asked for.
#
#   source x_session.sh
#   x_session_start FOLDER [bus|a11y]  # logs and the display number go into FOLDER; exports
#                                      # DISPLAY (and DBUS_SESSION_BUS_ADDRESS); returns 1 with a
#                                      # message. a11y adds the accessibility bus, through which
#                                      # a test can read the elements a window shows.
#   x_session_stop                 # ends what x_session_start started
#
# Every wait watches for the thing itself (the display answering, the window manager reporting
# itself) within one generous bound, X_SESSION_SECONDS (default 90), so a starved machine is only
# slower. Each session takes a display number no other session holds (see below); one that
# Xvfb cannot use ends it without a display, and the next number is tried.

x_session_pids=()

x_session_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# x_session_until DEADLINE_MS COMMAND...: polls COMMAND until it succeeds or the deadline passes.
x_session_until() {
  local deadline=$1
  shift
  until "$@"; do
    [ "$(x_session_now_ms)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# With X_SESSION_TRACE set (to a prefix for the lines), each step is printed as it is reached, so
# a run ended from outside (a test's time-out) shows where the start-up stood.
x_session_step() {
  [ -z "${X_SESSION_TRACE:-}" ] ||
    echo "${X_SESSION_TRACE}x session: $* (+$(($(x_session_now_ms) - x_session_began)) ms)"
}

x_session_display_reported() {
  grep -q '[0-9]' "$1" 2>/dev/null || { kill -0 "$2" 2>/dev/null || return 2; return 1; }
}

# Takes the first display number from FROM that no other session holds. Sessions in network
# namespaces of their own would all get display :0 from Xvfb (its sockets are private there), yet
# share the files named after it (the socket path, the compiled keymap /var/lib/xkb/server-N.xkm):
# two starting together broke each other's keymap or socket. The lock goes with the Xvfb started
# while it is held (it inherits the descriptor), so the number is free again once that server ends.
x_session_lock_display() {  # FROM: sets x_session_number and x_session_lock (an open descriptor)
  local number
  for number in $(seq "$1" "$(($1 + 200))"); do
    exec {x_session_lock}>>"/tmp/.quenlark-x-session-$number.lock" || continue
    if flock -n "$x_session_lock"; then
      x_session_number=$number
      return 0
    fi
    exec {x_session_lock}>&-
  done
  return 1
}

x_session_start() {
  local folder=$1 want_bus=${2:-}
  x_session_began=$(x_session_now_ms)
  local deadline=$((x_session_began + ${X_SESSION_SECONDS:-90} * 1000))
  local attempt xvfb_pid status from=${X_SESSION_FIRST_DISPLAY:-20}
  mkdir -p "$folder"
  for attempt in 1 2 3 4 5; do
    x_session_lock_display "$from" || { echo "no display number is free" >&2; return 1; }
    from=$((x_session_number + 1))
    x_session_step "starting Xvfb on :$x_session_number, attempt $attempt"
    : >"$folder/display"
    # -noreset: else the server resets when its last client leaves (the probe below), and a
    # client connecting meanwhile (openbox) is refused.
    Xvfb ":$x_session_number" -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset \
      3>"$folder/display" </dev/null >/dev/null 2>"$folder/xvfb.err" &
    xvfb_pid=$!
    exec {x_session_lock}>&-
    while true; do
      x_session_display_reported "$folder/display" "$xvfb_pid"
      status=$?
      [ "$status" -eq 1 ] || break
      [ "$(x_session_now_ms)" -lt "$deadline" ] || break
      sleep 0.05
    done
    [ "$status" -eq 0 ] && break
    if [ "$status" -eq 1 ]; then
      kill -9 "$xvfb_pid" 2>/dev/null
      wait "$xvfb_pid" 2>/dev/null
      echo "Xvfb reported no display within ${X_SESSION_SECONDS:-90}s" >&2
      return 1
    fi
    # It ended without a display (the number used by a server outside these sessions, in this
    # network): the next one is tried.
    wait "$xvfb_pid" 2>/dev/null
  done
  [ "$status" -eq 0 ] || {
    echo "Xvfb ended without a display $attempt times: $(tail -n 3 "$folder/xvfb.err")" >&2
    return 1
  }
  x_session_pids+=("$xvfb_pid")
  export DISPLAY=":$(tr -dc 0-9 <"$folder/display")"
  x_session_step "Xvfb reported $DISPLAY; asking it for its screens"
  x_session_until "$deadline" sh -c 'timeout 10 xdpyinfo >/dev/null 2>&1' ||
    { echo "the display $DISPLAY did not answer" >&2; return 1; }

  if [ "$want_bus" = bus ] || [ "$want_bus" = a11y ]; then
    x_session_step "starting the session bus"
    dbus-daemon --session --nofork --nopidfile --print-address=4 4>"$folder/bus" \
      </dev/null >/dev/null 2>"$folder/dbus.err" &
    x_session_pids+=($!)
    x_session_until "$deadline" grep -q unix: "$folder/bus" ||
      { echo "the session bus did not start" >&2; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$folder/bus")
    export DBUS_SESSION_BUS_ADDRESS
    if [ "$want_bus" = a11y ]; then
      x_session_step "starting the accessibility bus"
      unset NO_AT_BRIDGE
      # Its socket goes into the session's own folder: sessions run side by side may all have
      # display :0 (each in its own network), and the default path is named after the display.
      mkdir -p -m 700 "$folder/a11y"
      XDG_RUNTIME_DIR="$folder/a11y" /usr/libexec/at-spi-bus-launcher --launch-immediately \
        </dev/null >/dev/null 2>"$folder/a11y.err" &
      x_session_pids+=($!)
      # Asked without starting it, so the bus's own activation cannot start a second launcher.
      a11y_bus_owned() {
        timeout 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus \
          /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null |
          grep -q 'boolean true'
      }
      x_session_until "$deadline" a11y_bus_owned ||
        { echo "the accessibility bus did not start: $(tail -n 3 "$folder/a11y.err")" >&2; return 1; }
    else
      export NO_AT_BRIDGE=1
    fi
  fi

  x_session_step "starting openbox"
  # Its stdout too: it says there when it cannot open the display.
  openbox </dev/null >"$folder/openbox.err" 2>&1 &
  local openbox_pid=$!
  x_session_pids+=("$openbox_pid")
  openbox_manages() {
    timeout 10 wmctrl -m >/dev/null 2>&1 && return 0
    kill -0 "$openbox_pid" 2>/dev/null || return 0  # ended: reported below
    return 1
  }
  x_session_until "$deadline" openbox_manages && kill -0 "$openbox_pid" 2>/dev/null ||
    { echo "openbox did not manage $DISPLAY: $(tail -n 3 "$folder/openbox.err")" >&2; return 1; }
  x_session_step "openbox manages $DISPLAY"
}

x_session_stop() {
  local pid
  for pid in "${x_session_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${x_session_pids[@]}"; do wait "$pid" 2>/dev/null; done
  x_session_pids=()
}
