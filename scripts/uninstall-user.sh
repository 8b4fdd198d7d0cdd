#!/usr/bin/env bash
# Removes what install-user.sh put under a prefix: the files and the folders its manifest names,
# nothing else. The streamer's data (state, window size, page storage, cache) stays.
#   scripts/uninstall-user.sh PREFIX
set -euo pipefail
prefix=$(realpath -m -- "${1:?usage: uninstall-user.sh PREFIX}")
manifest=$prefix/lib/quenlark/install-manifest.txt
if [ ! -f "$manifest" ]; then
  echo "uninstall-user: Quenlark is not installed in $prefix (no $manifest)" >&2
  exit 1
fi

files=()
dirs=()
while IFS= read -r line; do
  case "$line" in
    "file "*) files+=("${line#file }") ;;
    "dir "*) dirs+=("${line#dir }") ;;
    *) echo "uninstall-user: $manifest has an unknown line: $line" >&2; exit 1 ;;
  esac
done <"$manifest"

for path in "${files[@]}" "${dirs[@]+"${dirs[@]}"}"; do
  case "$path" in "$prefix" | "$prefix"/*) ;; *) echo "uninstall-user: $path lies outside $prefix" >&2; exit 1 ;; esac
done
for file in "${files[@]}"; do
  [ "$file" = "$manifest" ] || rm -f -- "$file"
done
rm -f -- "$manifest"
# Deepest first; a folder that something else has since put a file in stays.
printf '%s\n' "${dirs[@]+"${dirs[@]}"}" | sort -r | while IFS= read -r dir; do
  [ -n "$dir" ] && [ -d "$dir" ] && { rmdir -- "$dir" 2>/dev/null || echo "uninstall-user: kept $dir (not empty)"; }
done
echo "Quenlark is uninstalled from $prefix."
