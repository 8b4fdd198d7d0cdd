#!/usr/bin/env bash
# Compiles every host source and test file once more with clang, checking only (no object files),
# so that code only g++ accepts is caught here rather than on another machine.
#
#   compiles_with_clang.test.sh CLANGXX COMPILE_COMMANDS_JSON SOURCE_DIR [STAMP_DIR]
#
# Files outside SOURCE_DIR (generated tables) are skipped. JOBS (default 2) files at a time. With
# STAMP_DIR, a file that passed is checked again only once its command, clang, or the file or one
# of the project headers it includes has changed since.
set -uo pipefail

clangxx=${1:?usage: compiles_with_clang.test.sh CLANGXX COMPILE_COMMANDS_JSON SOURCE_DIR}
database=${2:?compile_commands.json missing}
source_dir=$(cd "${3:?source folder missing}" && pwd)
stamps=${4:-}
jobs=${JOBS:-2}
[ -z "$stamps" ] || mkdir -p "$stamps" || exit 1
clang_version=$("$clangxx" --version | head -n1)
work=$(mktemp -d /tmp/quenlark-clang-check.XXXXXX)
trap 'rm -rf "$work"' EXIT

# One file's check: the recorded command with clang in place of the compiler and no output file.
check_one() {
  local index=$1 directory=$2 command=$3
  local -a recorded arguments=()
  eval "recorded=($command)"
  local i
  for ((i = 1; i < ${#recorded[@]}; i++)); do
    if [ "${recorded[i]}" = -o ]; then
      i=$((i + 1))
    else
      arguments+=("${recorded[i]}")
    fi
  done
  local stamp=""
  if [ -n "$stamps" ]; then
    stamp="$stamps/$(printf '%s\n%s' "$directory" "$command" | sha1sum | cut -c1-40)"
    if [ -f "$stamp.deps" ] && [ "$(signature "$directory" "$command" "$stamp.deps")" = "$(cat "$stamp" 2>/dev/null)" ]; then
      : >"$work/$index.log"
      echo unchanged >"$work/$index.status"
      return
    fi
    rm -f "$stamp" "$stamp.deps"
    arguments+=(-MMD -MF "$work/$index.d")
  fi
  (cd "$directory" && "$clangxx" -fsyntax-only "${arguments[@]}") >"$work/$index.log" 2>&1
  local status=$?
  echo "$status" >"$work/$index.status"
  if [ -n "$stamp" ] && [ "$status" = 0 ] && [ ! -s "$work/$index.log" ]; then
    # The dependency list: everything after the rule's colon, one path a line, made absolute.
    sed -e '1s/^[^:]*://' -e 's/\\$//' "$work/$index.d" | tr ' ' '\n' | sed '/^$/d' |
      (cd "$directory" && while IFS= read -r dep; do realpath -m "$dep"; done) >"$stamp.deps"
    signature "$directory" "$command" "$stamp.deps" >"$stamp"
  fi
}

# What a passed check depended on: clang, the command and each file's size and time.
signature() {
  { echo "$clang_version"; echo "$1"; echo "$2"; xargs -r -d '\n' stat -c '%n %s %Y' <"$3" 2>&1; } |
    sha1sum
}

# CMake writes one "key": "value" pair a line; values are JSON strings (\" and \\ escaped).
unescape() { sed -e 's/\\\(.\)/\1/g' <<<"$1"; }
count=0 running=0 directory="" command=""
while IFS= read -r line; do
  case "$line" in
    '  "directory": "'*) directory=$(unescape "${line#*: \"}") && directory=${directory%\",} ;;
    '  "command": "'*) command=$(unescape "${line#*: \"}") && command=${command%\",} ;;
    '  "file": "'*)
      file=$(unescape "${line#*: \"}") && file=${file%\"*}
      case "$file" in "$source_dir"/*) ;; *) continue ;; esac
      count=$((count + 1))
      echo "$file" >"$work/$count.file"
      check_one "$count" "$directory" "$command" &
      running=$((running + 1))
      if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
      ;;
  esac
done <"$database"
wait

[ "$count" -gt 0 ] || { echo "FAIL: no host source found in $database"; exit 1; }
failed=0 unchanged=0
for ((i = 1; i <= count; i++)); do
  status=$(cat "$work/$i.status")
  if [ "$status" = unchanged ]; then
    unchanged=$((unchanged + 1))
  elif [ "$status" != 0 ]; then
    failed=$((failed + 1))
    echo "FAIL: clang does not compile $(cat "$work/$i.file")"
    cat "$work/$i.log"
  elif [ -s "$work/$i.log" ]; then
    echo "warnings in $(cat "$work/$i.file"):"
    cat "$work/$i.log"
  fi
done
echo "clang compiles $((count - failed)) of $count host files ($unchanged unchanged since they passed)"
[ "$failed" -eq 0 ]
