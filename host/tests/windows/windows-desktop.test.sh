#!/usr/bin/env bash
# Drives the Windows programs under Wine on the session's X display (wine-session.sh start), each
# case with its own roaming and local application data folders.
#
#   windows-desktop.test.sh CASE
#   CASE: clipboard | first-start | saved-sizes | high-dpi | port-taken | legacy-copy |
#         app-window | app-window-high-dpi | app-window-ends | browser-ends | app-window-minimum |
#         save-at-close | fallback-window | fatal-message
#
# Environment: QUENLARK_WINE_ROOT, QUENLARK_WINDOWS_DESKTOP (quenlark.exe), QUENLARK_WINDOWS_HOST
# (quenlark-server.exe), QUENLARK_TEST_PATH (the folder holding the stand-in clip.exe, the planted
# program, the stand-in browser and the window probe),
# HOLD_PORT_BIN (holds 127.0.0.1:47831). Every wait is for a real signal and bounded in time.
set -uo pipefail

case_name=${1:?usage: windows-desktop.test.sh CASE}
scripts=$(cd "$(dirname "$0")" && pwd)
source "$scripts/wine-env.sh"
: "${DISPLAY:?no session display: wine-session.sh start runs first}"
: "${QUENLARK_WINDOWS_DESKTOP:?}" "${QUENLARK_WINDOWS_HOST:?}" "${QUENLARK_TEST_PATH:?}"
: "${HOLD_PORT_BIN:?}"

work=$(mktemp -d /tmp/quenlark-windows-test.XXXXXX)
appdata="$work/appdata"
data="$appdata/app.quenlark.desktop"
former="$appdata/app.marrowquint.desktop"
localappdata="$work/localappdata"
profile="$localappdata/app.quenlark.desktop/browser-profile"
browser_log="$QUENLARK_WINE_ROOT/session/browser.log"
mkdir -p "$appdata" "$localappdata"
pids=()
app_pid=""

app_paths='HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths'
machine_app_paths='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths'

# register_browser ROOT NAME PATH: an App Paths entry, as a browser's installer leaves it.
registered=()
register_browser() {
  registered+=("$1\\$2")
  wine reg add "$1\\$2" /ve /t REG_SZ /d "$3" /f </dev/null >/dev/null 2>&1 ||
    fail "cannot register $2"
}

cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  wait 2>/dev/null
  # Later cases find no browser unless they register one.
  for key in "${registered[@]}"; do
    wine reg delete "$key" /f </dev/null >/dev/null 2>&1
  done
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f \
    </dev/null >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

source "$scripts/../support/desktop_case.sh"

windows_path() { local path="Z:$1"; echo "${path//\//\\}"; }
export QUENLARK_TEST_APPDATA="$(windows_path "$appdata")"
export QUENLARK_TEST_LOCALAPPDATA="$(windows_path "$localappdata")"

# start NAME PROGRAM [arguments...]: a Windows program in the background, with the variables of
# launch_env added; its pid in app_pid.
launch_env=()
start() {
  local name=$1 program=$2
  shift 2
  env "${launch_env[@]}" wine "$program" "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err" &
  app_pid=$!
  pids+=("$app_pid")
}

ended() { ! kill -0 "$1" 2>/dev/null; }

# hand_over WHAT [arguments...]: the running copy's window minimised, a second launch with the
# arguments ends with 0 and that window is shown again and active.
hand_over() {
  local what=$1 second_pid code
  shift
  xdotool windowminimize --sync "$window"
  start second "$QUENLARK_WINDOWS_DESKTOP" "$@"
  second_pid=$app_pid
  app_pid=${pids[0]}
  wait_for 30 "the second launch to end" ended "$second_pid"
  code=$(exit_code_of "$second_pid")
  [ "$code" = 0 ] || fail "the second launch ended with $code"
  visible() { xwininfo -id "$window" | grep -q 'Map State: IsViewable'; }
  wait_for 10 "$what to be shown again" visible
  active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }
  wait_for 10 "$what to be active" active
}

exit_code_of() {
  wait "$1"
  echo $?
}

port_free() { ! (exec 3<>/dev/tcp/127.0.0.1/47831) 2>/dev/null; }
port_answers() { curl -s -o /dev/null -m 2 http://127.0.0.1:47831/api/state; }

main_window() { xdotool search --onlyvisible --name '^Quenlark$' 2>/dev/null | head -n1; }
has_main_window() { [ -n "$(main_window)" ]; }

# The window's client area as the X server sees it, "WIDTHxHEIGHT".
inner_size() {
  local WIDTH=0 HEIGHT=0
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  echo "${WIDTH}x${HEIGHT}"
}

size_is() { [ "$(inner_size "$1")" = "$2" ]; }
# wait_for_size WINDOW SIZE WHAT: waits up to 10 s; a failure tells the size it had.
wait_for_size() {
  local deadline=$(($(date +%s%N) + 10000000000))
  until size_is "$1" "$2"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || fail "$3: $(inner_size "$1"), expected $2"
    sleep 0.05
  done
}
browser_opened() { [ "$(grep -c -x "$1" "$browser_log" 2>/dev/null)" -ge "$2" ]; }

# Launches quenlark.exe, waits for its window and its server; the window id in window.
open_app() {
  wait_for 10 "the port to be free" port_free
  start app "$QUENLARK_WINDOWS_DESKTOP"
  wait_for 60 "the main window" has_main_window
  window=$(main_window)
  wait_for 20 "the server" port_answers
}

# The stand-in browser's app window, once shown.
standin_window() {
  xdotool search --onlyvisible --name '^Stand-in browser$' 2>/dev/null | head -n1
}
has_standin_window() { [ -n "$(standin_window)" ]; }
no_standin_window() { [ -z "$(standin_window)" ]; }

# Copies the stand-in browser to FOLDER/NAME (its command lines go to FOLDER/NAME.log) and prints
# the copy's Windows path.
place_browser() {
  mkdir -p "$1"
  cp "$QUENLARK_TEST_PATH/browser-standin.exe" "$1/$2"
  local path="Z:$1/$2"
  echo "${path//\//\\}"
}

# Launches quenlark.exe with a browser registered; the stand-in's window id in window.
open_app_window() {
  wait_for 10 "the port to be free" port_free
  start app "$QUENLARK_WINDOWS_DESKTOP"
  wait_for 60 "the stand-in browser's window" has_standin_window
  window=$(standin_window)
  wait_for 20 "the server" port_answers
}

probe() { wine "$QUENLARK_TEST_PATH/window-probe.exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }

# Asks the window to close, as its close button does, and waits for the program to end with 0.
close_app() {
  wmctrl -i -c "$window"
  wait_for 20 "the program to end after the close" ended "$app_pid"
  local code
  code=$(exit_code_of "$app_pid")
  [ "$code" = 0 ] || fail "the program ended with $code after the close"
}

expect_saved() {
  local got
  got=$(cat "$data/window-size.json" 2>/dev/null)
  [ "$got" = "$1" ] || fail "window-size.json holds '$got', expected '$1'"
}

case "$case_name" in
  clipboard)
    # Wine has no clip.exe: the stand-in goes where Windows keeps its own, in the system folder.
    system32="$WINEPREFIX/drive_c/windows/system32"
    install_clip() { cp "$QUENLARK_TEST_PATH/clip.exe" "$system32/clip.exe"; }
    remove_clip() { rm -f "$system32/clip.exe"; }
    trap 'remove_clip; cleanup' EXIT
    # A cmd.exe and a clip.exe beside the program and in its working folder, as a download could
    # leave them: the host must run neither (each leaves a .ran mark when it runs).
    program_dir="$work/program"
    working_dir="$work/working"
    mkdir -p "$program_dir" "$working_dir"
    cp "$QUENLARK_WINDOWS_HOST" "$program_dir/"
    for folder in "$program_dir" "$working_dir"; do
      cp "$QUENLARK_TEST_PATH/planted.exe" "$folder/cmd.exe"
      cp "$QUENLARK_TEST_PATH/planted.exe" "$folder/clip.exe"
    done
    planted_ran() { ls "$program_dir"/*.ran "$working_dir"/*.ran 2>/dev/null; }
    # The first copy of a session also starts Wine's desktop process, which holds the X clipboard:
    # started here, the host's copies stay within their time limit.
    install_clip
    printf 'warm' | wine cmd /C clip >/dev/null 2>&1
    # copy_pass yes|no: the stand-in clip in the system folder or not, both copy routes. Returns 2,
    # with retry_reason, when cmd did not find the stand-in at all (as happened once under Wine in
    # a loaded full run) or the copy ran out of the host's time.
    copy_pass() {
      local with_clip=$1 route path body status seconds clipboard expected result=0
      if [ "$with_clip" = yes ]; then install_clip; else remove_clip; fi
      wait_for 10 "the port to be free" port_free
      pushd "$working_dir" >/dev/null
      start "host-$with_clip" "$program_dir/$(basename "$QUENLARK_WINDOWS_HOST")"
      popd >/dev/null
      wait_for 20 "the host" port_answers
      for route in "copy-obs-url|" 'copy-obs-size|{"value":600}'; do
        path=${route%%|*}
        body=${route#*|}
        printf 'before' | xclip -selection clipboard -i >/dev/null 2>&1
        read -r status seconds < <(curl -s -o /dev/null -w '%{http_code} %{time_total}' -m 20 \
          -X POST -H 'Content-Type: application/json' --data-raw "$body" \
          "http://127.0.0.1:47831/api/$path")
        clipboard=$(timeout 5 xclip -selection clipboard -o 2>/dev/null)
        [ -z "$(planted_ran)" ] || fail "$path ran a planted program: $(planted_ran)"
        if [ "$with_clip" = yes ]; then
          if [ "$status" = 500 ] && grep -q "Can't recognize" "$work/host-yes.err"; then
            retry_reason="cmd found no clip in the system folder"
            result=2
            break
          fi
          # The host gives the clipboard program 5 s; Wine's cmd and clip can take longer on a
          # machine under heavy load.
          if [ "$status" = 500 ] && [ "${seconds%.*}" -ge 5 ]; then
            retry_reason="$path answered 500 after ${seconds} s, past the host's 5 s limit"
            result=2
            break
          fi
          expected=$([ "$path" = copy-obs-url ] && echo http://127.0.0.1:47831/overlay || echo 600)
          [ "$status" = 204 ] || fail "$path answered $status with clip after ${seconds} s"
          [ "$clipboard" = "$expected" ] || fail "$path left '$clipboard' on the clipboard"
        else
          # No clip in the system folder: the copy fails, the route answers 500, and the clip.exe
          # beside the program or in the working folder is not taken instead.
          [ "$status" = 500 ] || fail "$path answered $status without clip"
          [ "$clipboard" = before ] || fail "$path changed the clipboard to '$clipboard'"
        fi
      done
      kill -9 "$app_pid"
      wait "$app_pid" 2>/dev/null
      return "$result"
    }
    retry_reason=""
    # Six: beside a busy loop on every core, three starts in a row each ran out of the 5 s.
    for attempt in 1 2 3 4 5 6; do
      copy_pass yes && break
      [ "$attempt" = 6 ] && fail "six starts in a row: $retry_reason"
      echo "note: $retry_reason; starting the host again"
    done
    copy_pass no
    note "204 and the text on the X clipboard through the system folder's cmd and clip; 500 without clip; planted cmd.exe and clip.exe never ran"
    ;;

  first-start)
    : >"$browser_log"
    open_app
    size_is "$window" 1120x720 || fail "inner size $(inner_size "$window"), expected 1120x720"
    wait_for 20 "the page to open in the browser" browser_opened "http://127.0.0.1:47831/" 1
    [ -f "$data/state.json" ] || fail "no state.json in the roaming data folder"
    # A second launch hands over: it exits 0, the running copy comes forward and opens the page.
    hand_over "the first window" --ignored-argument
    # No second page: two control pages would both run the timer.
    browser_opened "http://127.0.0.1:47831/" 2 && fail "the hand-over opened the page again"
    [ "$(xdotool search --name '^Quenlark$' | wc -l)" = 1 ] || fail "a second window appeared"
    close_app
    expect_saved '{"height":720.0,"width":1120.0}'
    note "1120x720, hand-over raised the window and opened no second page, close saved the size"
    ;;

  saved-sizes)
    # Within bounds it is used; a value out of bounds gives 1120 x 720.
    for saved in '{"width":1300,"height":900}|1300x900|{"height":900.0,"width":1300.0}' \
      '{"width":6000.5,"height":900}|1120x720|{"height":720.0,"width":1120.0}'; do
      IFS='|' read -r content size stored <<<"$saved"
      mkdir -p "$data"
      printf '%s' "$content" >"$data/window-size.json"
      open_app
      size_is "$window" "$size" || fail "$content opened at $(inner_size "$window")"
      close_app
      expect_saved "$stored"
    done
    # Made smaller than its minimum from outside, the window keeps an inner area of 520 x 480.
    open_app
    xdotool windowsize --sync "$window" 300 300
    close_app
    expect_saved '{"height":480.0,"width":520.0}'
    # A folder in its place is no size file: 1120 x 720, and the close leaves the folder alone.
    rm -f "$data/window-size.json"
    mkdir "$data/window-size.json"
    open_app
    size_is "$window" 1120x720 ||
      fail "with a folder as window-size.json opened at $(inner_size "$window")"
    close_app
    [ -d "$data/window-size.json" ] || fail "the close replaced the folder named window-size.json"
    note "saved size used, out-of-bounds size gave 1120x720, minimum 520x480 held, close wrote it;" \
      "a folder as the size file gave 1120x720"
    ;;

  high-dpi)
    # At 144 DPI (scale 1.5) the inner area is 1.5 times the logical size, saved divided back.
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
      </dev/null >/dev/null 2>&1
    mkdir -p "$data"
    printf '%s' '{"width":1000,"height":600}' >"$data/window-size.json"
    open_app
    size_is "$window" 1500x900 || fail "inner size $(inner_size "$window"), expected 1500x900"
    close_app
    expect_saved '{"height":600.0,"width":1000.0}'
    note "1500x900 physical at 144 DPI, saved as 1000x600"
    ;;

  port-taken)
    coproc HOLDER { "$HOLD_PORT_BIN"; }
    pids+=("$HOLDER_PID")
    read -r -t 10 line <&"${HOLDER[0]}" && [ "$line" = holding ] || fail "could not hold the port"
    start app "$QUENLARK_WINDOWS_DESKTOP"
    wait_for 60 "the program to stop" ended "$app_pid"
    code=$(exit_code_of "$app_pid")
    [ "$code" != 0 ] || fail "the program ended with 0 while the port was taken"
    message="Failed to setup app: error encountered during setup hook: Quenlark could not use \
http://127.0.0.1:47831. Close another running copy and try again: "
    grep -qF "$message" "$work/app.err" || fail "no bind message on standard error"
    grep -qF "(os error 10048)" "$work/app.err" || fail "no Windows error code in the message"
    has_main_window && fail "a window was shown"
    note "exit $code with the bind message and no window"
    ;;

  legacy-copy)
    mkdir -p "$former"
    # A document the page can show: the host keeps any other aside at start.
    printf '%s' '{"session":{"phase":"idle"},"settings":{"background":"#000000","messages":{"break":"b","idle":"i","paused":"p","study":"s"},"note":"from before","streaks":[],"textColor":"#ffffff","widgets":[]},"updatedAt":7,"version":1}' >"$former/state.json"
    printf '%s' '{"width":1200,"height":800}' >"$former/window-size.json"
    open_app
    size_is "$window" 1200x800 || fail "opened at $(inner_size "$window"), expected 1200x800"
    cmp -s "$former/state.json" "$data/state.json" || fail "state.json was not copied unchanged"
    served=$(curl -s -m 5 http://127.0.0.1:47831/api/state)
    case "$served" in *'"from before"'*) ;; *) fail "serves $served instead of the copy" ;; esac
    close_app
    [ "$(cat "$former/window-size.json")" = '{"width":1200,"height":800}' ] ||
      fail "the former folder was changed"
    note "copied state.json and window-size.json from the former folder, which stayed as it was"
    ;;

  app-window)
    # Edge and Chrome both registered (in a folder with a space): Edge is the one started.
    : >"$browser_log"
    edge_dir="$work/Program Files/Edge"
    chrome_dir="$work/Program Files/Chrome"
    register_browser "$app_paths" msedge.exe "$(place_browser "$edge_dir" msedge.exe)"
    register_browser "$app_paths" chrome.exe "$(place_browser "$chrome_dir" chrome.exe)"
    mkdir -p "$data"
    printf '%s' '{"width":1300,"height":900}' >"$data/window-size.json"
    # A profile where earlier versions kept it, in the roaming folder, with the page's storage.
    storage="Default/Local Storage/leveldb/000003.log"
    mkdir -p "$(dirname "$data/browser-profile/$storage")"
    printf 'marrowquint-app-theme dark' >"$data/browser-profile/$storage"
    open_app_window
    [ -e "$chrome_dir/chrome.exe.log" ] && fail "Chrome was started although Edge is there"
    line=$(cat "$edge_dir/msedge.exe.log")
    for part in "--app=http://127.0.0.1:47831/" "--user-data-dir=$(windows_path "$profile")" \
      --no-first-run --no-default-browser-check --window-size=1300,900 \
      --disable-background-timer-throttling --disable-renderer-backgrounding \
      --disable-backgrounding-occluded-windows; do
      case " $line " in *" $part "*) ;; *) fail "no $part in the command line: $line" ;; esac
    done
    [ "$(cat "$profile/$storage" 2>/dev/null)" = "marrowquint-app-theme dark" ] ||
      fail "the page's storage was not carried over to the local profile"
    [ -e "$data/browser-profile" ] && fail "the profile is still in the roaming folder"
    # The stand-in takes the size as its outer size, as browsers do: the inner area is set to it.
    wait_for_size "$window" 1300x900 "the inner area of the saved size"
    has_main_window && fail "a Quenlark window was shown beside the app window"
    # Our icon on the window cannot be shown here: Wine carries neither WM_GETICON nor WM_SETICON
    # to another process's window (its icons belong to the process that made them).

    # A second launch brings the app window forward and starts no second browser.
    hand_over "the app window"
    [ "$(wc -l <"$edge_dir/msedge.exe.log")" = 1 ] || fail "a second browser was started"
    browser_opened "http://127.0.0.1:47831/" 1 && fail "the page was opened in the default browser"

    # Resized by the user, then closed: the size it had is saved and the program ends.
    xdotool windowsize --sync "$window" 1250 850
    wait_for_size "$window" 1250x850 "the size the user gave it"
    # The program measures the window it follows ten times a second; nothing shows when it has.
    sleep 1
    close_app
    expect_saved '{"height":850.0,"width":1250.0}'
    note "Edge before Chrome, command line as asked, profile moved to the local folder," \
      "inner 1300x900, hand-over raised it, close saved 1250x850"
    ;;

  app-window-high-dpi)
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
      </dev/null >/dev/null 2>&1
    # The session's desktop process keeps the DPI it started with, and the browser's window is
    # fitted through it: it starts again at 144 with the next window.
    wine taskkill /f /im explorer.exe </dev/null >/dev/null 2>&1
    register_browser "$app_paths" msedge.exe "$(place_browser "$work/edge" msedge.exe)"
    mkdir -p "$data"
    printf '%s' '{"width":1000,"height":600}' >"$data/window-size.json"
    open_app_window
    grep -q -- '--window-size=1000,600' "$work/edge/msedge.exe.log" ||
      fail "the command line asks for another size: $(cat "$work/edge/msedge.exe.log")"
    wait_for_size "$window" 1500x900 "1.5 times the logical size"
    # The program sets that size until it has held for three of its tenth-of-a-second looks.
    sleep 1
    xdotool windowsize --sync "$window" 1200 750
    wait_for_size "$window" 1200x750 "the size the user gave it"
    sleep 1  # as in app-window: the program's measurement cannot be watched
    close_app
    expect_saved '{"height":500.0,"width":800.0}'
    note "1500x900 physical at 144 DPI for 1000x600; 1200x750 physical saved as 800x500"
    ;;

  app-window-ends)
    # Only Chrome, for the whole machine: it is the one started.
    register_browser "$machine_app_paths" chrome.exe "$(place_browser "$work/chrome" chrome.exe)"
    open_app_window
    [ "$(wc -l <"$work/chrome/chrome.exe.log")" = 1 ] || fail "Chrome was not started once"
    # Ended from outside, the program takes its browser with it.
    kill -9 "$app_pid"
    wait_for 20 "the stand-in browser to end with the program" no_standin_window
    note "Chrome from the machine's App Paths; killing the program ended the browser"
    ;;

  browser-ends)
    # A browser that ends on its own (ended as Task Manager does, or crashed) takes neither the
    # server nor the window away: the window comes back. Three quick endings in a row give our own
    # window instead, and its close still ends the program with 0. (A Wine process killed from
    # Linux ends with 0, as if it had ended by itself, which no forced end does on Windows: the
    # stand-in is ended from Windows instead.)
    : >"$browser_log"
    register_browser "$app_paths" msedge.exe "$(place_browser "$work/edge" msedge.exe)"
    open_app_window
    starts() { wc -l <"$work/edge/msedge.exe.log"; }
    # A window of another process: X may give the new window the id of the one that went.
    window_process() { xdotool getwindowpid "$1" 2>/dev/null; }
    another_window() {
      has_standin_window && [ "$(window_process "$(standin_window)")" != "$ended_process" ]
    }
    count=0
    for ending in end crash end; do
      count=$((count + 1))
      before=$(starts)
      ended_process=$(window_process "$window")
      ended_at=$(date +%s%N)
      probe "$ending" 'Stand-in browser' || fail "cannot $ending the stand-in browser"
      [ "$count" = 3 ] && break
      wait_for 30 "the window to come back after '$ending'" another_window
      window=$(standin_window)
      [ "$(starts)" = $((before + 1)) ] || fail "'$ending' started the browser $(starts) times"
      if [ "$ending" = crash ]; then
        # Still serving ten seconds later, with its window.
        sleep "$(awk -v ns=$(($(date +%s%N) - ended_at)) 'BEGIN { s = 10 - ns / 1e9; print (s > 0 ? s : 0) }')"
        ended "$app_pid" && fail "the program ended after '$ending'"
        port_answers || fail "no answer ten seconds after '$ending'"
        has_standin_window || fail "no window ten seconds after '$ending'"
      fi
    done
    wait_for 30 "our own window after the third ending" has_main_window
    window=$(main_window)
    [ "$(starts)" = 3 ] || fail "the browser was started $(starts) times"
    grep -qF "could not be started" <<<"$(probe texts Quenlark)" ||
      fail "our window does not say that the browser could not be started"
    port_answers || fail "no answer with our own window"
    browser_opened "http://127.0.0.1:47831/" 1 || fail "the page was not opened in the default browser"
    close_app
    note "ended as Task Manager does and crashed: still serving after 10 s with the window back;" \
      "the third quick ending showed our window, whose close ended the program with 0"
    ;;

  app-window-minimum)
    # Dragged below the minimum, the app window is set back to 520 x 480, and that is the size
    # saved and used at the next start.
    register_browser "$app_paths" msedge.exe "$(place_browser "$work/edge" msedge.exe)"
    mkdir -p "$data"
    printf '%s' '{"width":1300,"height":900}' >"$data/window-size.json"
    open_app_window
    wait_for_size "$window" 1300x900 "the inner area of the saved size"
    sleep 1  # as in app-window-high-dpi: the fitting settles unseen
    xdotool windowsize --sync "$window" 400 440
    wait_for_size "$window" 520x480 "the minimum held"
    xdotool windowsize --sync "$window" 400 700
    wait_for_size "$window" 520x700 "the minimum width held, with the height the user gave"
    sleep 1  # as in app-window: the program's measurement cannot be watched
    close_app
    expect_saved '{"height":700.0,"width":520.0}'
    open_app_window
    wait_for_size "$window" 520x700 "the size saved at the minimum width"
    close_app
    note "400x440 held at 520x480, 400x700 at 520x700, saved and used at the next start"
    ;;

  save-at-close)
    # The page's last save can reach the host after the window is gone, while the browser ends:
    # the stand-in sends it 0.3 s after its window closed. The host is still there to take it.
    register_browser "$app_paths" msedge.exe "$(place_browser "$work/edge" msedge.exe)"
    printf '%s' '{"session":{"phase":"idle"},"settings":{"background":"#000000","messages":{"break":"b","idle":"i","paused":"p","study":"s"},"note":"pressed before closing","streaks":[],"textColor":"#ffffff","widgets":[]},"updatedAt":4102444800000,"version":1}' >"$work/last-save.json"
    launch_env=("QUENLARK_TEST_PUT_AT_CLOSE=$(windows_path "$work/last-save.json")")
    open_app_window
    close_app
    grep -qF '"pressed before closing"' "$data/state.json" ||
      fail "the save sent while the browser ended was lost: $(cat "$data/state.json")"
    launch_env=()
    open_app_window
    served=$(curl -s -m 5 http://127.0.0.1:47831/api/state)
    case "$served" in *'"pressed before closing"'*) ;; *) fail "the next start serves $served" ;; esac
    close_app
    note "a save sent 0.3 s after the window closed was kept and served at the next start"
    ;;

  fallback-window)
    # No browser registered; then one whose file is missing; then one that ends at once; then one
    # that shows no window within the program's 30 s.
    # The planted program shows no window and ends at once.
    standin_ends=$(place_browser "$work/ends" msedge.exe)
    cp "$QUENLARK_TEST_PATH/planted.exe" "$work/ends/msedge.exe"
    standin_silent=$(place_browser "$work/silent" silent-msedge.exe)
    for pass in "none||Neither Microsoft Edge nor Google Chrome was found" \
      "missing|Z:\\nowhere\\msedge.exe|could not be started" \
      "ends|$standin_ends|could not be started" \
      "silent|$standin_silent|could not be started"; do
      IFS='|' read -r name path reason <<<"$pass"
      [ -n "$path" ] && register_browser "$app_paths" msedge.exe "$path"
      : >"$browser_log"
      open_app
      texts=$(probe texts Quenlark)
      for expected in $'Edit\thttp://127.0.0.1:47831/' "$reason" \
        "The page was opened in your default web browser." \
        "既定のブラウザーで開きました" "Closing this window ends Quenlark." \
        "このウィンドウを閉じると Quenlark は終了します。" "Open the page again" \
        "ページをもう一度開く"; do
        grep -qF -- "$expected" <<<"$texts" || fail "[$name] no '$expected' among: $texts"
      done
      wait_for 20 "the page to open in the default browser" \
        browser_opened "http://127.0.0.1:47831/" 1
      probe click Quenlark "Open the page again" || fail "[$name] no button to open the page"
      wait_for 20 "the page to open again" browser_opened "http://127.0.0.1:47831/" 2
      close_app
    done
    [ -e "$work/ends/msedge.exe.ran" ] || fail "the browser that ends at once was not started"
    [ -s "$work/silent/silent-msedge.exe.log" ] || fail "the browser without a window was not started"
    note "address, both languages, the reason and the default browser's start shown (also after a start that showed no window in 30 s); the button opened the page again"
    ;;

  fatal-message)
    # A Japanese system: Wine takes its language and code pages (932) from the Unix locale, made
    # here from the system's locale sources. The default document cannot be written (a folder
    # holds the temporary file's name), so start-up ends with the system's text for access denied.
    locales="$work/locales"
    mkdir -p "$locales"
    localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" >/dev/null 2>&1 ||
      fail "cannot make the ja_JP.UTF-8 locale"
    japanese=(env -u LC_ALL -u LC_MESSAGES -u LC_CTYPE "LOCPATH=$locales" LANG=ja_JP.UTF-8)
    mkdir -p "$data/state.tmp"
    expected="Failed to setup app: error encountered during setup hook: アクセスが拒否されました。"
    # To a file: the UTF-8 bytes.
    "${japanese[@]}" wine "$QUENLARK_WINDOWS_DESKTOP" </dev/null >/dev/null 2>"$work/fatal.err"
    code=$?
    [ "$code" = 101 ] || fail "start-up ended with $code, expected 101"
    grep -qF "$expected" "$work/fatal.err" || fail "standard error as a file holds: $(cat "$work/fatal.err")"
    # To a console: a terminal, which Wine makes the program's console, in code page 932 there.
    # Written as bytes, the UTF-8 would be read in that code page and come out as mojibake.
    "${japanese[@]}" script -qec "wine $(printf %q "$QUENLARK_WINDOWS_DESKTOP")" /dev/null \
      </dev/null >"$work/console.out" 2>&1
    code=$?
    [ "$code" = 101 ] || fail "start-up on the console ended with $code, expected 101"
    # The console draws spaces as cursor moves: those become spaces, the rest of its control
    # sequences go.
    shown=$(perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\r//g' \
      "$work/console.out")
    grep -qF "$expected" <<<"$shown" || fail "the console shows: $shown"
    note "the access-denied message read as Japanese on a console in code page 932, and as" \
      "UTF-8 in a file"
    ;;

  *)
    fail "unknown case"
    ;;
esac
