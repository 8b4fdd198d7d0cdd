#!/usr/bin/env bash
# Builds the Debian package of the desktop program from a build folder, with Debian's own tools:
# dpkg-shlibdeps finds what the linked libraries need, dpkg-deb writes the package.
#   scripts/build-deb.sh BUILD_DIR OUT_DIR
set -euo pipefail
build_dir=$(realpath -- "${1:?usage: build-deb.sh BUILD_DIR OUT_DIR}")
out_dir=${2:?usage: build-deb.sh BUILD_DIR OUT_DIR}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
linux_dir=$source_dir/host/linux
icons_dir=$source_dir/host/icons
program=$build_dir/src/shell/quenlark
[ -x "$program" ] || { echo "build-deb: no $program (make host builds it)" >&2; exit 1; }

identity() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' \
  "$source_dir/host/app-config.json" "$1"; }
name=$(identity packageName)
# Debian sorts "~" before the release itself, as a pre-release must be.
version=$(identity version | tr - '~')
architecture=$(dpkg --print-architecture)
maintainer="Quenlark <maintainers@quenlark.app>"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 022
root=$work/root
doc=$root/usr/share/doc/$name
install -d "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/applications" "$doc" \
  "$root/usr/share/man/man1"
install -m 755 "$program" "$root/usr/bin/$name"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/$name"
install -m 644 "$linux_dir/quenlark.desktop" "$root/usr/share/applications/$name.desktop"
for icon in 32x32:32x32.png 128x128:128x128.png 256x256:128x128@2x.png; do
  install -d "$root/usr/share/icons/hicolor/${icon%%:*}/apps"
  install -m 644 "$icons_dir/${icon#*:}" "$root/usr/share/icons/hicolor/${icon%%:*}/apps/$name.png"
done
install -m 644 "$linux_dir/debian/copyright" "$doc/copyright"
gzip -9n <"$linux_dir/debian/changelog" >"$doc/changelog.gz"
gzip -9n <"$linux_dir/quenlark.1" >"$root/usr/share/man/man1/$name.1.gz"
chmod 644 "$doc/changelog.gz" "$root/usr/share/man/man1/$name.1.gz"

# dpkg-shlibdeps reads the package's names from a debian/control of the folder it runs in.
mkdir -p "$work/source/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: %s\n' "$name" "$name" "$architecture" \
  >"$work/source/debian/control"
shlibs=$(cd "$work/source" && dpkg-shlibdeps -O -e"$root/usr/bin/$name" 2>"$work/shlibdeps.err") ||
  { cat "$work/shlibdeps.err" >&2; exit 1; }
shlibs=$(sed -n 's/^shlibs:Depends=//p' <<<"$shlibs")
[ -n "$shlibs" ] || { echo "build-deb: dpkg-shlibdeps found no library" >&2; exit 1; }

# Installed-Size as dpkg-gencontrol counts it: each file in whole KiB, rounded up.
installed_size=$(find "$root/usr" -type f -printf '%s\n' | awk '{ k += int(($1 + 1023) / 1024) } END { print k }')
# The copy routes run xclip on X11 and wl-copy on Wayland.
cat >"$root/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: $architecture
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $shlibs, xclip, wl-clipboard
Section: utils
Priority: optional
Description: local-first OBS companion for study streamers
 Quenlark is a study timer for people who stream their study sessions, with
 study and break phases, pause and automatic cycling, and study totals for
 the session, day, week, month, year and all time. OBS shows its viewer board
 as a Browser Source from an address on this computer only.
 .
 Everything stays on this computer: the program keeps its data in the user's
 own data folder, which removing the package leaves in place.
CONTROL
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out_dir"
deb=$out_dir/${name}_${version}_${architecture}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb.part" >/dev/null
mv "$deb.part" "$deb"
echo "$deb"
