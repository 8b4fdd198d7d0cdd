#!/usr/bin/env bash
# Runs the test suite (or the tests matching a regex) N times in a row beside a CPU hog on every
# core, and reports each failure, so that a test which only fails on a starved machine shows up.
#
#   scripts/stress-tests.sh [-n RUNS] [-R REGEX] [-j JOBS] [-b BUILD_DIR]
#
# Defaults: 5 runs, every test, JOBS from the environment (else the number of cores), build/.
# Build first (make host windows). Each run's full output goes to BUILD_DIR/stress/run-N.log.
set -uo pipefail
cd "$(dirname "$0")/.."

runs=5 regex="" build=build
jobs=${JOBS:-$(nproc)}
while getopts "n:R:j:b:" option; do
  case "$option" in
    n) runs=$OPTARG ;;
    R) regex=$OPTARG ;;
    j) jobs=$OPTARG ;;
    b) build=$OPTARG ;;
    *)
      sed -n '5p' "$0" >&2
      exit 2
      ;;
  esac
done
[ -f "$build/CTestTestfile.cmake" ] || { echo "no tests in $build: run make host windows first" >&2; exit 2; }

logs="$build/stress"
mkdir -p "$logs"
hogs=()
stop_hogs() {
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap stop_hogs EXIT
for _ in $(seq "$(nproc)"); do
  nice -n 0 sh -c 'while :; do :; done' &
  hogs+=($!)
done

selection=()
[ -z "$regex" ] || selection=(-R "$regex")
failures=0
echo "$runs runs of ctest -j $jobs ${regex:+-R '$regex' }beside $(nproc) busy loops; logs in $logs"
for run in $(seq "$runs"); do
  started=$(date +%s)
  # Its own network namespace, so no host here meets one another engineer runs outside the tests.
  unshare -n sh -c 'dir=$1 jobs=$2 && shift 2 && ip link set lo up &&
    exec ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"' \
    stress "$build" "$jobs" "${selection[@]}" >"$logs/run-$run.log" 2>&1
  status=$?
  seconds=$(($(date +%s) - started))
  summary=$(grep -E '^[0-9]+% tests passed' "$logs/run-$run.log" | tail -n1)
  echo "run $run: exit $status after ${seconds}s: ${summary:-no summary}"
  failed=$(sed -n '/The following tests FAILED:/,$p' "$logs/run-$run.log" | grep -E '^\s+[0-9]+ - ')
  if [ -n "$failed" ]; then
    failures=$((failures + $(grep -c . <<<"$failed")))
    echo "$failed"
  elif [ "$status" -ne 0 ]; then
    failures=$((failures + 1))
    echo "  ctest failed without naming a test: see $logs/run-$run.log"
  fi
done
echo "$failures failures in $runs runs"
[ "$failures" -eq 0 ]
