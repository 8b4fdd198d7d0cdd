#!/usr/bin/env bash
# Compiles every host source and test file once more with clang, checking only (no object files),
# so that code only g++ accepts is caught here rather than on another machine.
#
#   compiles_with_clang.test.sh CLANGXX COMPILE_COMMANDS_JSON SOURCE_DIR
#
# Files outside SOURCE_DIR (generated tables) are skipped. JOBS (default 2) files at a time.
set -uo pipefail

clangxx=${1:?usage: compiles_with_clang.test.sh CLANGXX COMPILE_COMMANDS_JSON SOURCE_DIR}
database=${2:?compile_commands.json missing}
source_dir=$(cd "${3:?source folder missing}" && pwd)
jobs=${JOBS:-2}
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
  (cd "$directory" && "$clangxx" -fsyntax-only "${arguments[@]}") >"$work/$index.log" 2>&1
  echo $? >"$work/$index.status"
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
failed=0
for ((i = 1; i <= count; i++)); do
  if [ "$(cat "$work/$i.status")" != 0 ]; then
    failed=$((failed + 1))
    echo "FAIL: clang does not compile $(cat "$work/$i.file")"
    cat "$work/$i.log"
  elif [ -s "$work/$i.log" ]; then
    echo "warnings in $(cat "$work/$i.file"):"
    cat "$work/$i.log"
  fi
done
echo "clang compiles $((count - failed)) of $count host files"
[ "$failed" -eq 0 ]
