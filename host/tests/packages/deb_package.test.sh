#!/usr/bin/env bash
# The Debian package as users get it: lintian finds no error, the control fields and the file list
# are what the package promises, every library the program links comes from a package it depends
# on, and installing then removing it (dpkg into an empty root) leaves no file of it and keeps the
# user's data.
#   deb_package.test.sh DEB
set -uo pipefail
deb=${1:?usage: deb_package.test.sh DEB}
case_name=deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }
[ -f "$deb" ] || { echo "FAIL: no $deb (make packages builds it)" >&2; exit 1; }

case_name=lintian
# Errors fail; warnings are printed for whoever reads the log.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.out" 2>&1 ||
  fail "lintian reports errors: $(cat "$work/lintian.out")"
# As root lintian says so; that is no finding.
tags=$(grep -v 'root privileges' "$work/lintian.out")
echo "lintian: ${tags:-no tag}"

case_name=control
field() { dpkg-deb -f "$deb" "$1"; }
for expected in "Package|quenlark" "Version|0.0.1~beta.1" "Architecture|amd64" "Section|utils" \
  "Priority|optional" "Description|local-first OBS companion for study streamers"; do
  name=${expected%%|*}
  got=$(field "$name" | head -n1)
  [ "$got" = "${expected#*|}" ] || fail "$name is '$got', expected '${expected#*|}'"
done
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is no name and address"
depends=$(field Depends)
# One name per line, without versions or alternatives.
depended=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/[[:space:]]//g' | sed '/^$/d' | sort -u)
for package in xclip wl-clipboard libwebkit2gtk-4.1-0 libgtk-3-0 libc6; do
  grep -qx "$package" <<<"$depended" || fail "Depends lacks $package: $depends"
done

case_name=files
# type, mode, owner and path of each entry that is no folder
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k3 >"$work/files"
cat >"$work/expected" <<'LIST'
-rwxr-xr-x root/root ./usr/bin/quenlark
-rw-r--r-- root/root ./usr/share/applications/quenlark.desktop
-rw-r--r-- root/root ./usr/share/doc/quenlark/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/quenlark/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/quenlark.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/quenlark.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/quenlark.png
-rw-r--r-- root/root ./usr/share/man/man1/quenlark.1.gz
LIST
diff -u "$work/expected" "$work/files" >"$work/files.diff" || fail "file list differs: $(cat "$work/files.diff")"
dpkg-deb -x "$deb" "$work/content"
desktop-file-validate "$work/content/usr/share/applications/quenlark.desktop" ||
  fail "the desktop entry is not valid"
grep -qx 'Exec=quenlark' "$work/content/usr/share/applications/quenlark.desktop" ||
  fail "the desktop entry does not start /usr/bin/quenlark by name"
# Each icon is a PNG of the size its folder names.
for size in 32 128 256; do
  icon=$work/content/usr/share/icons/hicolor/${size}x$size/apps/quenlark.png
  got=$(python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8] == b"\x89PNG\r\n\x1a\n" else "no PNG")' "$icon")
  [ "$got" = "${size}x$size" ] || fail "the ${size}x$size icon is $got"
done

case_name=libraries
# Every library the program loads must come from a package the package depends on, or the
# program does not start where that package is missing.
program=$work/content/usr/bin/quenlark
mapfile -t needed < <(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
[ ${#needed[@]} -gt 0 ] || fail "the program links no library"
for soname in "${needed[@]}"; do
  path=$(ldconfig -p | awk -v so="$soname" '$1 == so && /x86-64/ { print $NF; exit }')
  [ -n "$path" ] || { fail "$soname is not installed here"; continue; }
  owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null)
  owner=${owner%%:*}
  grep -qx "$owner" <<<"$depended" || fail "$soname comes from ${owner:-no package}, which Depends does not name"
done
objdump -h "$program" | grep -q '\.debug_' && fail "the program carries debugging sections"

case_name=install-remove
# dpkg into an empty root of its own: unpacking writes no file outside the package's list, and
# removing it (what apt remove does) takes every one of them and leaves a user's data alone.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/home/streamer/.local/share/app.quenlark.desktop"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
printf '{"kept":true}' >"$root/home/streamer/.local/share/app.quenlark.desktop/state.json"
(cd "$root" && find . -type f | sort) >"$work/before"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg-install.out" 2>&1 ||
  fail "dpkg -i failed: $(cat "$work/dpkg-install.out")"
[ -x "$root/usr/bin/quenlark" ] || fail "no /usr/bin/quenlark after the install"
status=$(dpkg-query --root="$root" -W -f='${db:Status-Status}' quenlark 2>/dev/null)
[ "$status" = installed ] || fail "dpkg says '$status' after the install"
dpkg --root="$root" -r quenlark >"$work/dpkg-remove.out" 2>&1 || fail "dpkg -r failed: $(cat "$work/dpkg-remove.out")"
left=$(cd "$root" && find usr ! -type d 2>/dev/null)
[ -z "$left" ] || fail "left after the removal: $left"
(cd "$root" && find . -type f ! -path './var/lib/dpkg/*' | sort) >"$work/after"
diff -u <(grep -v '^./var/lib/dpkg/' "$work/before") "$work/after" >"$work/after.diff" ||
  fail "the removal changed other files: $(cat "$work/after.diff")"
[ "$(cat "$root/home/streamer/.local/share/app.quenlark.desktop/state.json")" = '{"kept":true}' ] ||
  fail "the user's state.json did not survive"

[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "the package: no lintian error, fields, files and libraries as promised, removal leaves only the user's data"
