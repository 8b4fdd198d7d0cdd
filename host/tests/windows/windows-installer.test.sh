#!/usr/bin/env bash
# The Windows installer under Wine, in a copy of a prefix that has never held Quenlark, with its
# own display (run through wine-test.sh --display): a silent install puts the program in the
# user's programs folder with its Start-menu shortcut and its entry in the list of programs; the
# program it installed starts from the shortcut and answers; installing or uninstalling while it
# runs changes nothing; the uninstaller named by the entry takes the program, the shortcut and the
# entry and leaves the streamer's data, which its pages (here in Japanese) delete only when ticked.
#   windows-installer.test.sh SETUP.exe
# Environment: QUENLARK_TEST_PATH (the folder holding the stand-in browser and the window probe).
set -uo pipefail
setup=${1:?usage: windows-installer.test.sh SETUP.exe}
: "${QUENLARK_TEST_PATH:?}" "${QUENLARK_WINE_TEST_DIR:?run through wine-test.sh --display}"
scripts=$(cd "$(dirname "$0")" && pwd)
case_name=installer
work=$QUENLARK_WINE_TEST_DIR/installer
mkdir -p "$work"
source "$scripts/../support/desktop_case.sh"

# Windows programs, each bounded; what they print goes to NAME.out, NAME.err.
run() {
  local name=$1 seconds=$2
  shift 2
  timeout -k 5 "$seconds" wine "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err"
}
unix_path() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_path() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }

key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quenlark'
key_exists() { run reg-query 30 reg query "$key"; }
key_gone() { ! key_exists; }
# reg_value NAME: the value as reg prints it (a DWORD as 0x...).
reg_value() {
  run reg-query 30 reg query "$key" /v "$1" || return 1
  tr -d '\r' <"$work/reg-query.out" | sed -n "s/^    $1    REG_[A-Z_]*    //p"
}
shell_folder() {
  run shell-folder 30 reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v "$1"
  unix_path "$(tr -d '\r' <"$work/shell-folder.out" | sed -n "s/^    $1    REG_SZ    //p")"
}
# A Windows process of this name still running (one that ended and waits to be reaped is not).
# The list is read before awk starts, so that awk's own arguments, which hold the name, are not in it.
running() {
  local list
  list=$(ps -eo stat=,args=)
  awk -v name="$1" '$1 !~ /^Z/ && index($0, name) { found = 1 } END { exit !found }' <<<"$list"
}
not_running() { ! running "$1"; }
port_answers() { curl -s -o /dev/null -m 2 http://127.0.0.1:47831/api/state; }
port_free() { ! (exec 3<>/dev/tcp/127.0.0.1/47831) 2>/dev/null; }
fingerprint() { md5sum "$install_dir/quenlark.exe" "$install_dir/uninstall.exe" "$shortcut" 2>&1; }

# The roaming data folder at a folder of the test's own (the prefix's AppData follows this
# variable), with a document the program can show.
appdata=$work/appdata
export QUENLARK_TEST_APPDATA="Z:${appdata//\//\\}"
# The local one too: the user's programs folder and the browser profile live there.
localappdata=$work/localappdata
mkdir -p "$localappdata"
export QUENLARK_TEST_LOCALAPPDATA="Z:${localappdata//\//\\}"
data=$appdata/app.quenlark.desktop
mkdir -p "$data"
printf '%s' '{"session":{"phase":"idle"},"settings":{"background":"#000000","messages":{"break":"b","idle":"i","paused":"p","study":"s"},"note":"kept through the uninstall","streaks":[],"textColor":"#ffffff","widgets":[]},"updatedAt":7,"version":1}' >"$data/state.json"
cp "$data/state.json" "$work/state.json.before"

# Where the known folder points, as the installer and the program read it.
local_appdata=$localappdata
install_dir=$local_appdata/Programs/Quenlark
start_menu=$(shell_folder Programs)
[ -d "$start_menu" ] || fail "no Start-menu folder at '$start_menu'"
shortcut=$start_menu/Quenlark.lnk
# The browser profile of the app window, with the streamer's page storage.
profile_file=$local_appdata/app.quenlark.desktop/browser-profile/Default/Preferences
mkdir -p "$(dirname "$profile_file")"
echo '{}' >"$profile_file"

[ ! -e "$install_dir" ] && [ ! -e "$shortcut" ] && key_gone || fail "the prefix already holds Quenlark"

# The installer's own version resource.
python3 "$scripts/version_resource.py" "$setup" >"$work/setup-version" || fail "the installer has no version resource"
for line in FixedFileVersion=0.0.1.0 FixedProductVersion=0.0.1.0 ProductName=Quenlark \
  FileVersion=0.0.1-beta.1 ProductVersion=0.0.1-beta.1 CompanyName=quenlark; do
  grep -qx "$line" "$work/setup-version" || fail "the installer's version resource lacks $line: $(cat "$work/setup-version")"
done

# A silent install.
run setup 120 "$setup" /S || fail "the silent install ended with $?"
[ -f "$install_dir/quenlark.exe" ] || fail "no quenlark.exe in $install_dir"
[ -f "$install_dir/uninstall.exe" ] || fail "no uninstall.exe in $install_dir"
python3 "$scripts/version_resource.py" "$install_dir/quenlark.exe" | grep -qx 'FileVersion=0.0.1-beta.1' ||
  fail "the installed quenlark.exe is not the program"
program=$(windows_path "$install_dir/quenlark.exe")
uninstaller=$(windows_path "$install_dir/uninstall.exe")
[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
python3 "$scripts/shortcut_target.py" "$shortcut" >"$work/shortcut" || fail "the shortcut cannot be read"
for line in "target=$program" "icon=$program" "icon index=0"; do
  grep -qxF "$line" "$work/shortcut" || fail "the shortcut lacks '$line': $(cat "$work/shortcut")"
done
# name | value as reg prints it
for entry in "DisplayName|Quenlark" "DisplayVersion|0.0.1-beta.1" "Publisher|quenlark" \
  "DisplayIcon|$program,0" "UninstallString|\"$uninstaller\"" \
  "QuietUninstallString|\"$uninstaller\" /S"; do
  name=${entry%%|*}
  got=$(reg_value "$name") || fail "the entry has no $name"
  [ "$got" = "${entry#*|}" ] || fail "$name is '$got', expected '${entry#*|}'"
done
# The size Settings shows, in KiB: what the install folder holds.
estimated=$(reg_value EstimatedSize) || fail "the entry has no EstimatedSize"
held=$(find "$install_dir" -type f -printf '%s\n' | awk '{ s += $1 } END { print int(s / 1024) }')
[ $((estimated)) -ge $((held - 2)) ] && [ $((estimated)) -le $((held + 2)) ] ||
  fail "EstimatedSize is $((estimated)) KiB, the folder holds $held KiB"
note "silent install: program, uninstaller, shortcut with the program's icon, entry with its fields"

# Started from its shortcut, with a browser registered, the program shows the data folder's
# document.
browser_dir=$work/edge
mkdir -p "$browser_dir"
cp "$QUENLARK_TEST_PATH/browser-standin.exe" "$browser_dir/msedge.exe"
run app-paths 30 reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe' \
  /ve /t REG_SZ /d "$(windows_path "$browser_dir/msedge.exe")" /f || fail "cannot register the browser"
run start 30 start /unix "$shortcut" || fail "the shortcut did not start (exit $?)"
wait_for 60 "the installed program to answer" port_answers
served=$(curl -s -m 5 http://127.0.0.1:47831/api/state)
case "$served" in *'"kept through the uninstall"'*) ;; *) fail "serves $served instead of the data folder's document" ;; esac
browser_started() { grep -q -- '--app=http://127.0.0.1:47831/' "$browser_dir/msedge.exe.log" 2>/dev/null; }
wait_for 30 "the browser's app window to be started" browser_started
note "started from the shortcut, opened the app window and answered GET /api/state with the data folder's document"

# While it runs, a silent install fails and replaces nothing, and a silent uninstall removes nothing.
before=$(fingerprint)
run setup-while-running 120 "$setup" /S && fail "the silent install over the running program succeeded"
[ "$(fingerprint)" = "$before" ] || fail "the install over the running program changed files"
# In place (_?=), so that it ends only once it has decided, and its exit code tells.
run uninstall-while-running 60 "$uninstaller" /S "_?=$(windows_path "$install_dir")" &&
  fail "the silent uninstall while the program ran succeeded"
[ "$(fingerprint)" = "$before" ] || fail "the uninstall while the program ran removed files"
key_exists || fail "the uninstall while the program ran removed the entry"
port_answers || fail "the program stopped answering"
note "install and uninstall while it ran both changed nothing"

# Closed as the user closes it: its app window goes.
standin_window() { xdotool search --onlyvisible --name '^Stand-in browser$' 2>/dev/null | head -n1; }
has_standin_window() { [ -n "$(standin_window)" ]; }
wait_for 30 "the stand-in browser's window" has_standin_window
wmctrl -i -c "$(standin_window)"
wait_for 30 "the program to end" not_running 'quenlark.exe'
wait_for 10 "the port to be free" port_free

# Installing again over the closed program updates it in place.
run setup-again 120 "$setup" /S || fail "the install over the closed program ended with $?"
[ "$(reg_value DisplayVersion)" = 0.0.1-beta.1 ] || fail "the entry is gone after installing again"

# The uninstaller as the list of programs starts it, silently.
command=$(reg_value UninstallString) || fail "the entry has no UninstallString"
uninstall_program=${command#\"}
uninstall_program=${uninstall_program%%\"*}
run uninstall 60 "$uninstall_program" /S || fail "the uninstaller ended with $?"
wait_for 60 "the entry to go" key_gone
wait_for 60 "the uninstaller to end" not_running 'Un.exe'
[ ! -e "$install_dir" ] || fail "left in the programs folder: $(ls -A "$install_dir")"
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is still there"
cmp -s "$work/state.json.before" "$data/state.json" || fail "state.json did not survive the uninstall"
[ -f "$profile_file" ] || fail "the browser profile did not survive the uninstall"
note "the entry's uninstaller removed the program, the shortcut and the entry; state.json and the browser profile stayed"

# Installed again, then uninstalled through its pages in Japanese, with the box to delete the data
# ticked: the data folder and the browser profile go too.
run setup-for-pages 120 "$setup" /S || fail "the install before the uninstall's pages ended with $?"
run language 30 reg add "$key" /v InstallerLanguage /t REG_SZ /d 1041 /f || fail "cannot choose Japanese"
# Each page adds its own part to the window's title.
title() { xdotool search --name '^Quenlark' getwindowname %@ 2>/dev/null | grep -m1 '^Quenlark アンインストール'; }
# The window probe takes the title and texts as UTF-8 arguments.
probe() { LC_ALL=C.UTF-8 timeout 30 wine "$QUENLARK_TEST_PATH/window-probe.exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
page_shows() { probe texts "$(title)" | grep -qF -- "$1"; }
click() {
  LC_ALL=C.UTF-8 timeout 30 wine "$QUENLARK_TEST_PATH/window-probe.exe" click "$(title)" "$1" \
    </dev/null >/dev/null 2>&1 || fail "no '$1' on the uninstaller's page '$(title)'"
}
timeout 30 wine "$uninstall_program" </dev/null >"$work/uninstall-pages.out" 2>"$work/uninstall-pages.err" ||
  fail "the uninstaller with pages ended with $?"
wait_for 60 "the page with the box to delete the data" page_shows 'データも削除する（元に戻せません）'
click 'データも削除する'
click '次へ(&N)'
wait_for 30 "the page to confirm" page_shows '(&U)'
click '(&U)'
wait_for 60 "the entry to go" key_gone
wait_for 60 "the last page" page_shows '完了(&F)'
click '完了(&F)'
wait_for 60 "the uninstaller to end" not_running 'Un.exe'
[ ! -e "$install_dir" ] || fail "left in the programs folder after the pages: $(ls -A "$install_dir")"
[ ! -e "$data" ] || fail "the data folder is still there although the box was ticked"
[ ! -e "$local_appdata/app.quenlark.desktop" ] || fail "the browser profile is still there although the box was ticked"
note "through its Japanese pages, with the box ticked, the uninstaller also deleted the data folder and the browser profile"
