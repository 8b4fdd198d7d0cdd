#!/usr/bin/env bash
# Installs the built app, its desktop entry and its icons under a prefix (make install: ~/.local),
# and writes down every file and folder it adds, so that uninstall-user.sh removes exactly those.
#   scripts/install-user.sh BUILD_DIR PREFIX
set -euo pipefail
build_dir=${1:?usage: install-user.sh BUILD_DIR PREFIX}
prefix=${2:?usage: install-user.sh BUILD_DIR PREFIX}
case "$prefix" in *$'\n'*) echo "install-user: the prefix holds a line break" >&2; exit 1 ;; esac
prefix=$(realpath -m -- "$prefix")
manifest=$prefix/lib/quenlark/install-manifest.txt

# The install rules' files go to a stage first: what is new under the prefix is known before
# anything there changes.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build_dir" --prefix "$prefix" >/dev/null
staged=$stage$prefix
[ -d "$staged" ] || { echo "install-user: the build installed nothing" >&2; exit 1; }

# The menu starts the program with no PATH of the user's shell: its entry names the program by its
# full path, quoted as desktop entries quote a path that holds a reserved character.
entry=$staged/share/applications/quenlark.desktop
program=$prefix/bin/quenlark
exec_value=$program
case "$program" in
  *[[:space:]\"\'\\\>\<~\|\&\;\$\*\?\#\(\)\`]*)
    exec_value="\"$(printf '%s' "$program" | sed 's/[\\"`$]/\\&/g')\"" ;;
esac
# A percent sign would start a field code; the entry's own string escape doubles each backslash.
exec_value=${exec_value//%/%%}
exec_value=${exec_value//\\/\\\\}
exec_line="Exec=$exec_value" awk '/^Exec=/ { print ENVIRON["exec_line"]; next } { print }' \
  "$entry" >"$entry.new"
mv "$entry.new" "$entry"

# Folders that exist only because of this install: the ones missing now, and those an earlier
# install of the same prefix already wrote down.
declare -A new_dirs=()
if [ -f "$manifest" ]; then
  while IFS= read -r line; do
    case "$line" in "dir "*) new_dirs["${line#dir }"]=1 ;; esac
  done <"$manifest"
fi
mapfile -t files < <(cd "$staged" && find . -type f -printf '%P\n' | sort)
files+=("lib/quenlark/install-manifest.txt")
for file in "${files[@]}"; do
  dir=$(dirname "$prefix/$file")
  while [ "$dir" != "$prefix" ] && [ "$dir" != / ]; do
    [ -d "$dir" ] || new_dirs["$dir"]=1
    dir=$(dirname "$dir")
  done
done
[ -d "$prefix" ] || new_dirs["$prefix"]=1

for file in "${files[@]}"; do
  [ "$file" = lib/quenlark/install-manifest.txt ] && continue
  mkdir -p "$(dirname "$prefix/$file")"
  # Beside the target and renamed over it, so a running copy keeps its program file intact.
  cp -p "$staged/$file" "$prefix/$file.installing"
  mv -f "$prefix/$file.installing" "$prefix/$file"
done

mkdir -p "$(dirname "$manifest")"
{
  for file in "${files[@]}"; do echo "file $prefix/$file"; done
  for dir in "${!new_dirs[@]}"; do echo "dir $dir"; done | sort
} >"$manifest.new"
mv "$manifest.new" "$manifest"

echo "Quenlark is installed in $prefix: start it from the application menu, or run $program."
