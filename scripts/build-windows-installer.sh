#!/usr/bin/env bash
# Builds the Windows installer of the desktop program with NSIS's makensis, from the Windows
# cross-build folder.
#   scripts/build-windows-installer.sh WINDOWS_BUILD_DIR OUT_DIR
set -euo pipefail
build_dir=${1:?usage: build-windows-installer.sh WINDOWS_BUILD_DIR OUT_DIR}
out_dir=${2:?usage: build-windows-installer.sh WINDOWS_BUILD_DIR OUT_DIR}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
program=$build_dir/src/shell/quenlark.exe
[ -f "$program" ] || { echo "build-windows-installer: no $program (make windows builds it)" >&2; exit 1; }

identity() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' \
  "$source_dir/host/app-config.json" "$1"; }
product=$(identity productName)
version=$(identity version)
# The version resource's numbers: the release's three, then 0.
numeric=$(sed -E 's/^([0-9]+\.[0-9]+\.[0-9]+).*/\1.0/' <<<"$version")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
x86_64-w64-mingw32-strip -o "$work/quenlark.exe" "$program"
mkdir -p "$out_dir"
setup=$(realpath -m -- "$out_dir/$(identity packageName)-$version-setup.exe")
makensis -V2 -INPUTCHARSET UTF8 \
  "-DPRODUCT=$product" "-DVERSION=$version" "-DVERSION_NUMERIC=$numeric" \
  "-DPUBLISHER=$(identity packageName)" "-DIDENTIFIER=$(identity identifier)" \
  "-DPROGRAM=$work/quenlark.exe" "-DICON=$source_dir/host/icons/icon.ico" \
  "-DOUTFILE=$setup.part" "$source_dir/host/windows/installer.nsi" >"$work/makensis.log" ||
  { cat "$work/makensis.log" >&2; exit 1; }
mv "$setup.part" "$setup"
echo "$setup"
