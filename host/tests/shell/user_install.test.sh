#!/usr/bin/env bash
# make install and make uninstall through their scripts, into temporary prefixes: the menu entry is
# valid and starts the installed program by a path that exists, its icon is in place, and uninstall
# leaves each prefix exactly as it found it.
#   user_install.test.sh BUILD_DIR SCRIPTS_DIR
set -euo pipefail
build_dir=${1:?usage: user_install.test.sh BUILD_DIR SCRIPTS_DIR}
scripts=${2:?usage: user_install.test.sh BUILD_DIR SCRIPTS_DIR}
validate=$(command -v desktop-file-validate) || { echo "FAIL: desktop-file-validate is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case_name]: $1" >&2; failures=$((failures + 1)); }
listing() { if [ -e "$1" ]; then (cd "$1" && find . -printf '%y %p\n' | sort); fi; }

# The program a desktop entry's Exec line starts, read back the way launchers read it: the string
# escape first, then the quoting of the command line.
exec_program() {
  local value
  value=$(sed -n 's/^Exec=//p' "$1")
  value=${value//\\\\/\\}
  if [ "${value:0:1}" = '"' ]; then
    value=${value#\"}
    value=${value%%\"}
    value=$(printf '%s' "$value" | sed 's/\\\(.\)/\1/g')
  else
    value=${value%% *}
  fi
  printf '%s' "${value//%%/%}"
}

# name | prefix | what the prefix holds before the install
cases=(
  "new prefix|$work/plain/.local|"
  "prefix with other programs|$work/home/.local|others"
  "path that needs quoting|$work/it's a \"home\" \$HOME 100%/.local|others"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r case_name prefix before <<<"$entry"
  if [ "$before" = others ]; then
    mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/icons"
    echo other >"$prefix/bin/other-tool"
    printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other-tool\n' \
      >"$prefix/share/applications/other.desktop"
  fi
  listing_before=$(listing "$prefix")

  "$scripts/install-user.sh" "$build_dir" "$prefix" >/dev/null
  # A second install over the first is an update: uninstall must still remove everything.
  "$scripts/install-user.sh" "$build_dir" "$prefix" >/dev/null
  desktop=$prefix/share/applications/quenlark.desktop
  [ -x "$prefix/bin/quenlark" ] || fail "no program in $prefix/bin"
  if [ -f "$desktop" ]; then
    "$validate" "$desktop" || fail "desktop-file-validate refuses the entry"
    program=$(exec_program "$desktop")
    [ "$program" = "$prefix/bin/quenlark" ] || fail "Exec starts '$program', not the installed program"
    grep -qx 'Icon=quenlark' "$desktop" || fail "the entry names no quenlark icon"
  else
    fail "no desktop entry"
  fi
  for size in 32x32 128x128 256x256; do
    [ -s "$prefix/share/icons/hicolor/$size/apps/quenlark.png" ] || fail "no $size icon"
  done

  "$scripts/uninstall-user.sh" "$prefix" >/dev/null
  [ "$(listing "$prefix")" = "$listing_before" ] ||
    fail "uninstall left the prefix changed: $(diff <(echo "$listing_before") <(listing "$prefix") | tr '\n' ' ')"
  if "$scripts/uninstall-user.sh" "$prefix" >/dev/null 2>&1; then fail "a second uninstall reports success"; fi
done

# A file the user puts in a folder that the install made keeps that file and its folder; the
# installed files go all the same.
case_name="user's file in an installed folder"
prefix=$work/mine/.local
"$scripts/install-user.sh" "$build_dir" "$prefix" >/dev/null
echo mine >"$prefix/share/icons/hicolor/32x32/apps/mine.png"
"$scripts/uninstall-user.sh" "$prefix" >/dev/null
[ "$(listing "$prefix")" = "$(printf '%s\n' 'd .' 'd ./share' 'd ./share/icons' 'd ./share/icons/hicolor' \
  'd ./share/icons/hicolor/32x32' 'd ./share/icons/hicolor/32x32/apps' \
  'f ./share/icons/hicolor/32x32/apps/mine.png')" ] || fail "left behind: $(listing "$prefix" | tr '\n' ' ')"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "install and uninstall: ${#cases[@]} prefixes checked"
