#!/usr/bin/env bash
# Drives the real desktop executable under Xvfb with openbox, each case with fresh per-user folders.
#
#   desktop.test.sh CASE     CASE: first-start | saved-sizes | port-taken | legacy-copy |
#                                  duration-typing | dark-list | copy-fallback |
#                                  close-after-press | minimised-clock
#
# Environment: QUENLARK_BIN (the desktop executable), HOLD_PORT_BIN (holds 127.0.0.1:47831),
# ARTIFACTS_DIR (screenshots; default ./artifacts), MINIMISED_SECONDS (how long minimised-clock
# watches; default 180). Every wait is for a real signal (window mapped, pixels drawn, process
# ended, file written) and bounded in time.
set -uo pipefail

case_name=${1:?usage: desktop.test.sh CASE}
: "${QUENLARK_BIN:?QUENLARK_BIN must name the quenlark executable}"
: "${HOLD_PORT_BIN:?HOLD_PORT_BIN must name the port holder}"
ARTIFACTS_DIR=${ARTIFACTS_DIR:-$PWD/artifacts}
mkdir -p "$ARTIFACTS_DIR"
convert=/usr/bin/convert
import=/usr/bin/import

work=$(mktemp -d /tmp/quenlark-desktop-test.XXXXXX)
pids=()
app_pid=""
failed=0

cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  x_session_stop
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../support/desktop_case.sh"

# --- display, window manager, session bus -------------------------------------------------------
source "$(dirname "$0")/x_session.sh"
start_session() {  # bus | a11y
  X_SESSION_TRACE="[$case_name] " x_session_start "$work/x" "$1" 2>"$work/x-session.err" ||
    fail "$(cat "$work/x-session.err")"
  note "X session ready"
}

profile_count=0
# Fresh per-user folders; sets data_folder and legacy_folder.
new_profile() {
  profile_count=$((profile_count + 1))
  local home="$work/home$profile_count"
  mkdir -p "$home/data" "$home/cache" "$home/config" "$home/runtime"
  chmod 700 "$home/runtime"
  export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
  export XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime"
  data_folder="$XDG_DATA_HOME/app.quenlark.desktop"
  legacy_folder="$XDG_DATA_HOME/app.marrowquint.desktop"
}

launch_count=0
start_app() {
  launch_count=$((launch_count + 1))
  app_log="$work/app$launch_count"
  "$QUENLARK_BIN" >"$app_log.out" 2>"$app_log.err" &
  app_pid=$!
  pids+=("$app_pid")
}

alive() { kill -0 "$1" 2>/dev/null; }

# Sets wid to the visible window "Quenlark" of the running copy.
find_window() {
  wid=$(xdotool search --all --onlyvisible --pid "$app_pid" --name '^Quenlark$' 2>/dev/null | head -n1)
  [ -n "$wid" ] && return 0
  alive "$app_pid" || fail "quenlark exited before showing its window"
  return 1
}
wait_window() { wait_for 90 "the window \"Quenlark\" to be mapped" find_window; }

inner_size() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=')"
  echo "${WIDTH}x${HEIGHT}"
}
expect_size() {
  local want=$1 got
  got=$(inner_size)
  [ "$got" = "$want" ] || fail "window inner size is $got, expected $want ($2)"
}

# The web view has drawn the page once the window shows more than a blank fill.
page_drawn() {
  "$import" -window "$wid" "$work/shot.png" 2>/dev/null || return 1
  local colours
  colours=$("$convert" "$work/shot.png" -format %k info: 2>/dev/null) || return 1
  [ "${colours:-0}" -gt 16 ]
}

# Ends the process with a close request, as a user closing the window does; returns its status.
close_app() {
  wmctrl -i -c "$wid" || fail "wmctrl could not ask the window to close"
  wait_for 20 "quenlark to end after the close request" sh -c "! kill -0 $app_pid 2>/dev/null"
  wait "$app_pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "quenlark exited with $status after the close request"
}

# Runs quenlark to its end while the port is held; sets run_status.
run_with_port_taken() {
  start_app
  local deadline=$(($(date +%s) + 30))
  while alive "$app_pid"; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "quenlark kept running with the port taken"
    local shown
    shown=$(xdotool search --all --onlyvisible --pid "$app_pid" --name '^Quenlark$' 2>/dev/null)
    [ -z "$shown" ] || fail "quenlark showed a window although the port was taken: $shown"
    sleep 0.05
  done
  wait "$app_pid"
  run_status=$?
}

hold_port() {
  mkfifo "$work/hold.in"
  "$HOLD_PORT_BIN" <"$work/hold.in" >"$work/hold.out" 2>"$work/hold.err" &
  hold_pid=$!
  pids+=("$hold_pid")
  exec 5>"$work/hold.in"  # the holder runs until this closes
  holder_ready() {
    grep -q holding "$work/hold.out" && return 0
    alive "$hold_pid" || fail "the port holder could not take the port"
    return 1
  }
  wait_for 30 "the port holder" holder_ready
}

http_get() {  # path -> prints "status body"
  curl -s -o "$work/http.body" -w '%{http_code}' "http://127.0.0.1:47831$1" || true
}

file_is() {  # path expected-content what
  [ -f "$1" ] || fail "$3: $1 does not exist"
  local got
  got=$(cat "$1")
  [ "$got" = "$2" ] || fail "$3: $1 holds '$got', expected '$2'"
}

# Documents the page can show (the host keeps any other aside at start), in the stored form.
usable_state() {  # updatedAt
  printf '{"session":{"phase":"idle"},"settings":{"background":"#000000","language":"en",%s%s%s},"updatedAt":%s,"version":1}' \
    '"messages":{"break":"b","idle":"i","paused":"p","study":"s"},' \
    '"streaks":[],"textColor":"#ffffff",' '"widgets":[]' "$1"
}
state_doc=$(usable_state 1700000000000)
own_state_doc=$(usable_state 7)
bind_message='Failed to setup app: error encountered during setup hook: Quenlark could not use http://127.0.0.1:47831. Close another running copy and try again: '

# --- cases ---------------------------------------------------------------------------------------
case_first_start() {
  new_profile
  start_app
  wait_window
  local title
  title=$(xdotool getwindowname "$wid")
  [ "$title" = "Quenlark" ] || fail "window title is '$title'"
  expect_size 1120x720 "no saved size"
  wait_for 90 "the page to be drawn in the window" page_drawn
  cp "$work/shot.png" "$ARTIFACTS_DIR/first-start-window.png"
  "$import" -window root "$ARTIFACTS_DIR/first-start-screen.png" 2>/dev/null
  note "screenshot: $ARTIFACTS_DIR/first-start-window.png"
  local status
  status=$(http_get /)
  [ "$status" = 200 ] || fail "the server root answered $status to the page's address"
  grep -qi '<html' "$work/http.body" || fail "the server root did not answer with the page"

  # A second launch hands over: exits 0 at once, opens nothing, and brings the first forward.
  xdotool windowminimize --sync "$wid"
  local first_pid=$app_pid first_wid=$wid started elapsed
  started=$(date +%s%N)
  timeout 60 "$QUENLARK_BIN" --ignored-argument "$work" >"$work/second.out" 2>"$work/second.err"
  status=$?
  elapsed=$((($(date +%s%N) - started) / 1000000))
  [ "$status" -eq 0 ] || fail "the second launch exited with $status"
  # The hand-over itself takes milliseconds; the bound only tells a hang from a busy machine, whose
  # window may take a while to answer the focus request.
  [ "$elapsed" -lt 30000 ] || fail "the second launch took ${elapsed} ms to exit; it should hand over at once"
  note "second launch exited 0 after ${elapsed} ms"
  [ ! -s "$work/second.err" ] || fail "the second launch wrote to stderr: $(cat "$work/second.err")"
  active_is_first() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$first_wid" ]; }
  wait_for 30 "the first window to be brought forward and focused" active_is_first
  local count
  count=$(xdotool search --onlyvisible --name '^Quenlark$' 2>/dev/null | wc -l)
  [ "$count" -eq 1 ] || fail "$count windows named Quenlark are visible, expected 1"
  [ ! -e "$data_folder/window-size.json" ] || fail "the second launch wrote window-size.json"

  # A close request saves the inner size; the next start opens at it.
  xdotool windowsize --sync "$wid" 900 640
  expect_size 900x640 "after resizing"
  close_app
  file_is "$data_folder/window-size.json" '{"height":640.0,"width":900.0}' "size saved at close"

  start_app
  wait_window
  expect_size 900x640 "restored from window-size.json"

  # A killed copy saves nothing and leaves no stale guard: the next launch starts normally.
  xdotool windowsize --sync "$wid" 1000 700
  kill -9 "$app_pid"
  wait "$app_pid" 2>/dev/null
  file_is "$data_folder/window-size.json" '{"height":640.0,"width":900.0}' "size after kill -9"
  start_app
  wait_window
  expect_size 900x640 "start after a killed copy"
  close_app
  [ "$first_pid" != "$app_pid" ] || fail "no new copy was started"
}

case_saved_sizes() {
  # size file | expected inner size at start
  local cases=(
    '{"width":520,"height":480}|520x480'
    '{"height":700.0,"width":1000.0,"x":5}|1000x700'
    '{"width":6000.5,"height":800.0}|1120x720'
    '{"width":1000.0,"height":479}|1120x720'
    '{"width":"1200","height":800}|1120x720'
    'not json|1120x720'
  )
  local entry content want
  for entry in "${cases[@]}"; do
    content=${entry%|*}
    want=${entry##*|}
    new_profile
    mkdir -p "$data_folder"
    printf '%s' "$content" >"$data_folder/window-size.json"
    start_app
    wait_window
    expect_size "$want" "size file $content"
    close_app
    note "size file $content -> $want"
  done
  # Entries that are no readable file count as absent; a FIFO is never opened (it would hold up
  # the start, or the close, until a writer or reader came).
  local kind
  for kind in folder fifo self-link; do
    new_profile
    mkdir -p "$data_folder"
    case "$kind" in
      folder) mkdir "$data_folder/window-size.json" ;;
      fifo) mkfifo "$data_folder/window-size.json" ;;
      self-link) ln -s window-size.json "$data_folder/window-size.json" ;;
    esac
    start_app
    wait_window
    expect_size 1120x720 "window-size.json as $kind"
    close_app
    note "window-size.json as $kind -> 1120x720"
  done
}

case_port_taken() {
  hold_port
  new_profile
  mkdir -p "$data_folder"
  printf '%s' "$state_doc" >"$data_folder/state.json"
  touch -d '2001-02-03 04:05:06' "$data_folder/state.json"
  local before
  before=$(stat -c '%Y %s' "$data_folder/state.json")
  run_with_port_taken
  [ "$run_status" -ne 0 ] || fail "quenlark exited 0 with the port taken"
  grep -qF "$bind_message" "$app_log.err" ||
    fail "stderr lacks the bind message; it was: $(cat "$app_log.err")"
  grep -qE 'try again: .+ \(os error 98\)$' "$app_log.err" ||
    fail "the bind message does not end with the system's address-in-use text: $(cat "$app_log.err")"
  [ "$(stat -c '%Y %s' "$data_folder/state.json")" = "$before" ] || fail "state.json was rewritten"
  [ ! -e "$data_folder/window-size.json" ] || fail "window-size.json was written"
  note "exit status $run_status, message: $(tail -n1 "$app_log.err")"
}

case_legacy_copy() {
  hold_port  # every start ends at the bind, after the copy: no window needed
  local legacy_size='{"height":600.0,"width":800.0}' own_size='{"height":650.0,"width":950.0}'

  note "only the former folder has files: both are copied, the former folder stays"
  new_profile
  mkdir -p "$legacy_folder"
  printf '%s' "$state_doc" >"$legacy_folder/state.json"
  printf '%s' "$legacy_size" >"$legacy_folder/window-size.json"
  local listing
  listing=$(cd "$legacy_folder" && ls -l --time-style=full-iso)
  run_with_port_taken
  grep -qF "$bind_message" "$app_log.err" || fail "expected the bind message: $(cat "$app_log.err")"
  file_is "$data_folder/state.json" "$state_doc" "copied state.json"
  file_is "$data_folder/window-size.json" "$legacy_size" "copied window-size.json"
  [ "$(cd "$legacy_folder" && ls -l --time-style=full-iso)" = "$listing" ] ||
    fail "the former folder was changed"

  note "window-size.json already in the data folder: only state.json is copied"
  new_profile
  mkdir -p "$legacy_folder" "$data_folder"
  printf '%s' "$state_doc" >"$legacy_folder/state.json"
  printf '%s' "$legacy_size" >"$legacy_folder/window-size.json"
  printf '%s' "$own_size" >"$data_folder/window-size.json"
  run_with_port_taken
  file_is "$data_folder/state.json" "$state_doc" "copied state.json"
  file_is "$data_folder/window-size.json" "$own_size" "the data folder's own size"

  note "state.json already in the data folder: nothing is copied"
  new_profile
  mkdir -p "$legacy_folder" "$data_folder"
  printf '%s' "$state_doc" >"$legacy_folder/state.json"
  printf '%s' "$legacy_size" >"$legacy_folder/window-size.json"
  printf '%s' "$own_state_doc" >"$data_folder/state.json"
  run_with_port_taken
  file_is "$data_folder/state.json" "$own_state_doc" "the data folder's own state"
  [ ! -e "$data_folder/window-size.json" ] || fail "window-size.json was copied beside a state.json"

  note "no former folder: start-up goes on to the bind, nothing else is reported"
  new_profile
  run_with_port_taken
  [ "$(grep -c . "$app_log.err")" -eq 1 ] || fail "unexpected stderr: $(cat "$app_log.err")"
  [ ! -e "$legacy_folder" ] || fail "the former folder was created"

  note "a full start on copied data opens at the copied size and serves the copied document"
  exec 5>&-  # release the port
  wait_for 30 "the port holder to end" sh -c "! kill -0 $hold_pid 2>/dev/null"
  new_profile
  mkdir -p "$legacy_folder"
  printf '%s' "$state_doc" >"$legacy_folder/state.json"
  printf '%s' "$legacy_size" >"$legacy_folder/window-size.json"
  start_app
  wait_window
  expect_size 800x600 "copied window-size.json"
  local status
  status=$(http_get /api/state)
  [ "$status" = 200 ] || fail "GET /api/state answered $status"
  [ "$(cat "$work/http.body")" = "$state_doc" ] ||
    fail "the server holds $(cat "$work/http.body"), expected the copied document"
  close_app
}

stored_study_seconds() {
  grep -o '"studyDurationSeconds":[0-9]*' "$data_folder/state.json" 2>/dev/null | cut -d: -f2
}

# Elements are found by their accessible names in the session's accessibility tree, wherever the
# page lays them out.
accessible=$(dirname "$0")/accessible.py
# element_is NAME [STATE]: the element is showing (and in STATE); sets point to its middle as "X Y"
# in the window.
element_is() {
  point=$(timeout 20 /usr/bin/python3 "$accessible" "$app_pid" "$@" 2>>"$work/accessible.err")
}
click_until() {  # name state what
  # A starved page may show a click's effect many seconds late: a second click sent meanwhile
  # would toggle the summary shut again, so each click gets a generous wait first.
  local try
  for try in 1 2; do
    element_is "$1" "$2" && return 0
    wait_for 30 "\"$1\" to show" element_is "$1"
    xdotool mousemove --window "$wid" $point click 1
    (wait_for 30 "$3" element_is "$1" "$2") 2>/dev/null && return 0
  done
  "$import" -window "$wid" "$ARTIFACTS_DIR/duration-typing.png" 2>/dev/null
  fail "timed out waiting for $3 after two clicks (see duration-typing.png)"
}

case_duration_typing() {
  # A click into a phase length selects its text, so what is typed replaces it.
  new_profile
  export LANGUAGE=en
  start_app
  wait_window
  wait_for 90 "the page to be drawn in the window" page_drawn
  # The guided tour opens on a first start and hides the page behind it until it ends.
  wait_for 60 "the guided tour to open" element_is Skip
  xdotool windowactivate "$wid" 2>/dev/null
  window_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ]; }
  wait_for 30 "the window to take the keyboard" window_active
  xdotool key Escape
  wait_for 30 "the tour to end on Escape" element_is "Timer settings"
  # A busy machine may drop a click that comes right after the tour: each is tried again until the
  # page shows its effect.
  click_until "Timer settings" expanded "the timer settings to open"
  click_until "Study hours, minutes, and seconds" focused "the study length to take focus"
  # Typing before the click's selection is made would only insert: what is claimed is that the
  # click selects the whole text.
  wait_for 30 "the click to select the whole study length" \
    element_is "Study hours, minutes, and seconds" all-selected
  xdotool type --delay 60 25
  xdotool key Return
  study_is_1500() { [ "$(stored_study_seconds)" = 1500 ]; }
  if ! (wait_for 30 "the typed study length" study_is_1500) 2>/dev/null; then
    "$import" -window "$wid" "$ARTIFACTS_DIR/duration-typing.png" 2>/dev/null
    fail "typing 25 into the clicked study length stored $(stored_study_seconds) seconds, not 1500 (see duration-typing.png)"
  fi
  note "typed 25 after a click: 1500 seconds stored"
  close_app
}

# Files in which the window's web storage keeps the page's keys.
stored_key() { grep -qas -- "$1" "$XDG_DATA_HOME/$(basename "$QUENLARK_BIN")"/localstorage/*; }

# Sets popup to the opened drop-down list: a mapped override-redirect window of the program.
find_popup() {
  local id
  popup=""
  for id in $(xwininfo -root -children 2>/dev/null | awk -v name="\"$(basename "$QUENLARK_BIN")\":" '$2 == name { print $1 }'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
    xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
    popup=$id
    return 0
  done
  return 1
}
no_popup() { ! find_popup; }
# The list has drawn its entries once its window shows more than a plain fill.
popup_drawn() {
  "$import" -window "$popup" "$work/popup.png" 2>/dev/null || return 1
  [ "$("$convert" "$work/popup.png" -format %k info: 2>/dev/null)" -gt 8 ]
}
popup_brightness() {  # mean grey of the opened list, 0 (black) to 100 (white)
  "$convert" "$work/popup.png" -colorspace Gray -format '%[fx:round(100*mean)]' info:
}

# Opens the focused drop-down list from the keyboard and sets brightness to its mean grey.
open_list() {  # name for the screenshots
  xdotool key space
  wait_for 30 "the drop-down list to open" find_popup
  wait_for 30 "the drop-down list to draw its entries" popup_drawn
  brightness=$(popup_brightness)
  cp "$work/popup.png" "$ARTIFACTS_DIR/$1-list.png"
  "$import" -window root "$ARTIFACTS_DIR/$1-screen.png" 2>/dev/null
  note "$1: the opened list's mean grey is $brightness of 100 (see $1-screen.png)"
}

case_dark_list() {
  # The page keeps its own theme while GTK's stays light: the drop-down lists, which GTK draws,
  # follow the page. A first run with a system that prefers dark has the page store "dark" (and
  # the tour closed); the second runs with GTK's default light theme.
  new_profile
  export LANGUAGE=en
  mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
  printf '[Settings]\ngtk-application-prefer-dark-theme=1\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
  start_app
  wait_window
  wait_for 90 "the page to be drawn in the window" page_drawn
  xdotool windowactivate "$wid" 2>/dev/null
  window_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ]; }
  wait_for 30 "the window to take the keyboard" window_active
  local try
  for try in 1 2 3; do
    xdotool key Escape
    (wait_for 10 "the closed tour to be stored" stored_key marrowquint-guided-tour-v3) 2>/dev/null && break
    [ "$try" -lt 3 ] || fail "the tour was not stored as closed after three presses of Escape"
  done
  stored_key marrowquint-app-theme || fail "the page stored no theme"
  close_app
  rm "$XDG_CONFIG_HOME/gtk-3.0/settings.ini"

  start_app
  wait_window
  wait_for 90 "the page to be drawn in the window" page_drawn
  xdotool windowactivate "$wid" 2>/dev/null
  wait_for 30 "the window to take the keyboard" window_active
  # Keys reach the controls only once the page shows them, not its loading word; each step waits
  # for the page to show its effect before the next key.
  wait_for 60 "the page's settings to show" element_is Settings
  # From the top: the wordmark, "Add to OBS", "Settings" (opened), "Light", "Dark", the language.
  xdotool key Tab Tab Tab Return
  wait_for 30 "the settings to open" element_is "App language"
  xdotool key Tab Tab Tab
  wait_for 30 "the language list to take focus" element_is "App language" focused
  open_list dark-list
  [ "$brightness" -lt 40 ] || fail "the list opened on the dark page is light (mean grey $brightness)"

  # Back to the light theme: the next list opens light again.
  xdotool key Escape
  wait_for 30 "the drop-down list to close" no_popup
  xdotool key shift+Tab shift+Tab Return Tab Tab
  wait_for 30 "the language list to take focus again" element_is "App language" focused
  open_list light-list
  [ "$brightness" -gt 60 ] || fail "the list opened on the light page is dark (mean grey $brightness)"
  xdotool key Escape
  wait_for 30 "the drop-down list to close" no_popup
  close_app
}

# Activates the window and closes the guided tour of a first start.
close_tour() {
  xdotool windowactivate "$wid" 2>/dev/null
  window_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ]; }
  wait_for 30 "the window to take the keyboard" window_active
  wait_for 60 "the guided tour to open" element_is Skip
  local try
  for try in 1 2 3; do
    xdotool key Escape
    (wait_for 10 "the closed tour to be stored" stored_key marrowquint-guided-tour-v3) 2>/dev/null && return 0
  done
  fail "the tour was not stored as closed after three presses of Escape"
}

click_element() {  # name [state]
  wait_for 30 "\"$1\" to show" element_is "$@"
  xdotool mousemove --window "$wid" $point click 1
}

x_clipboard() { timeout 10 /usr/bin/xclip -selection clipboard -o 2>/dev/null; }

# Waits until the X clipboard holds `text`; the page must not show `failure` meanwhile.
expect_copied() {  # text failure what
  local deadline=$(($(date +%s) + 30))
  until [ "$(x_clipboard)" = "$1" ]; do
    ! element_is "$2" || fail "$3: the page shows \"$2\"; the clipboard holds '$(x_clipboard)'"
    [ "$(date +%s)" -lt "$deadline" ] || fail "$3: the clipboard holds '$(x_clipboard)', not '$1'"
  done
}

case_copy_fallback() {
  # The host's clipboard programs fail: the page's own copy must put the texts on the clipboard.
  local bin="$work/failing-clipboard"
  mkdir -p "$bin"
  for program in xclip wl-copy; do
    printf '#!/bin/sh\ncat >/dev/null\nexit 1\n' >"$bin/$program"
    chmod +x "$bin/$program"
  done
  new_profile
  export LANGUAGE=en
  local system_path=$PATH
  export PATH="$bin:$PATH"
  WAYLAND_DISPLAY='' start_app
  export PATH=$system_path
  wait_window
  wait_for 90 "the page to be drawn in the window" page_drawn
  close_tour
  local status
  status=$(curl -s -o /dev/null -w '%{http_code}' -X POST http://127.0.0.1:47831/api/copy-obs-url)
  [ "$status" = 500 ] || fail "the host's own copy answered $status; the page's copy would not be needed"
  printf 'before' | /usr/bin/xclip -selection clipboard
  click_element "Open OBS setup guide"
  click_element "Copy URL"
  expect_copied "http://127.0.0.1:47831/overlay" "Copy failed" "Copy URL"
  note "Copy URL put the address on the clipboard"
  # A default board is 600 wide.
  click_element "Copy width 600"
  expect_copied 600 "Could not copy width" "Copy width"
  note "Copy width put 600 on the clipboard"
  close_app
}

# The host's copy of the document, compact (state.json is the stored form).
host_phase() { grep -o '"phase":"[a-z]*"' "$data_folder/state.json" | head -n1 | cut -d'"' -f4; }

# The accessibility tree may still place an element where an earlier layout had it: its point is
# taken once two readings a moment apart agree.
settled_point() {  # name state
  element_is "$@" || return 1
  local first=$point
  sleep 0.3
  element_is "$@" && [ "$point" = "$first" ]
}

study_on_host() { curl -s http://127.0.0.1:47831/api/state | grep -q '"phase":"study"'; }

# Puts the timer back to idle with a stamp above anything the page holds, until Study is offered.
reset_to_idle() {
  local try
  for try in 1 2 3; do
    curl -s -o /dev/null -X PUT -H 'Content-Type: application/json' \
      --data "$(usable_state $(($(date +%s%N) / 1000000)))" http://127.0.0.1:47831/api/state
    # A page still saving when the idle document comes ignores it; the next one it takes.
    (wait_for 20 "Study to be offered" element_is Study enabled) 2>/dev/null && return 0
  done
  fail "Study was not offered after three idle documents"
}

case_close_after_press() {
  # Each round: an idle timer, a press on Study, the window closed a little later. The press must
  # reach the host, or come back from the page's fallback copy at the next start.
  new_profile
  export LANGUAGE=en
  local delay pending="" on_host=0 restored=0 first=1
  start_app
  wait_window
  wait_for 90 "the page to be drawn in the window" page_drawn
  close_tour
  for delay in 20 60 100 150 200 250 300 400; do
    [ -n "$first" ] || { start_app; wait_window; }
    first=""
    if [ -n "$pending" ]; then
      (wait_for 60 "the press to come back" study_on_host) 2>/dev/null ||
        fail "the press closed after $pending ms was lost: neither on the host nor restored at the next start"
      restored=$((restored + 1))
      pending=""
    fi
    xdotool windowactivate "$wid" 2>/dev/null
    reset_to_idle
    wait_for 30 "Study to stay where it is" settled_point Study enabled
    xdotool mousemove --window "$wid" $point click 1
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    close_app
    if [ "$(host_phase)" = study ]; then
      on_host=$((on_host + 1))
      note "closed $delay ms after the press: on the host"
    else
      pending=$delay
      note "closed $delay ms after the press: not on the host"
    fi
  done
  if [ -n "$pending" ]; then
    start_app
    wait_window
    (wait_for 60 "the press to come back" study_on_host) 2>/dev/null ||
      fail "the press closed after $pending ms was lost: neither on the host nor restored at the next start"
    restored=$((restored + 1))
    close_app
  fi
  note "presses kept: $on_host on the host at the close, $restored restored at the next start"

  # Launched again while the close waits for the page: the streamer gets the window back, either
  # from the closing copy or from a new one.
  start_app
  wait_window
  local closing_pid=$app_pid
  wmctrl -i -c "$wid" || fail "wmctrl could not ask the window to close"
  "$QUENLARK_BIN" >"$work/relaunch.out" 2>"$work/relaunch.err" &
  app_pid=$!
  pids+=("$app_pid")
  local deadline=$(($(date +%s) + 30))
  until wait_window_of "$closing_pid" || wait_window_of "$app_pid"; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "no window showed after a launch during the close"
    sleep 0.05
  done
  # A held close ends within 12 s (the page's answer, then its requests): a window must outlast
  # that.
  local held_until=$(($(date +%s) + 15))
  while alive "$closing_pid" && [ "$(date +%s)" -lt "$held_until" ]; do sleep 0.1; done
  wait_window_of "$closing_pid" || wait_window_of "$app_pid" ||
    fail "the window went away after a launch during the close"
  note "a launch during the close kept a window"
  alive "$closing_pid" && app_pid=$closing_pid
  find_window
  close_app
}

# True when the process shows its window "Quenlark"; sets wid.
wait_window_of() {
  alive "$1" || return 1
  wid=$(xdotool search --all --onlyvisible --pid "$1" --name '^Quenlark$' 2>/dev/null | head -n1)
  [ -n "$wid" ]
}

case_minimised_clock() {
  # A tracked study in a minimised window: its phase ends and checkpoints, as the host receives
  # them, keep to the page's one-second clock.
  new_profile
  local seconds=${MINIMISED_SECONDS:-180}
  mkdir -p "$data_folder"
  printf '%s' "$(usable_state 1700000000000)" >"$data_folder/state.json"
  start_app
  wait_window
  wait_for 90 "the page to be drawn in the window" page_drawn
  xdotool windowminimize --sync "$wid"
  minimised() { xprop -id "$wid" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN; }
  wait_for 30 "the window to be minimised" minimised
  note "minimised; watching the host for ${seconds}s"
  /usr/bin/python3 "$(dirname "$0")/minimised_clock.py" "$seconds" >"$work/clock.out" 2>&1 ||
    fail "$(cat "$work/clock.out")"
  cat "$work/clock.out"
  minimised || fail "the window did not stay minimised"
  close_app
}

# Only the cases that find elements by their accessible names need the accessibility bus.
case "$case_name" in
  duration-typing | dark-list | copy-fallback | close-after-press) start_session a11y ;;
  *) start_session bus ;;
esac
case "$case_name" in
  first-start) case_first_start ;;
  saved-sizes) case_saved_sizes ;;
  port-taken) case_port_taken ;;
  legacy-copy) case_legacy_copy ;;
  duration-typing) case_duration_typing ;;
  dark-list) case_dark_list ;;
  copy-fallback) case_copy_fallback ;;
  close-after-press) case_close_after_press ;;
  minimised-clock) case_minimised_clock ;;
  *) fail "unknown case" ;;
esac
echo "PASS [$case_name]"
