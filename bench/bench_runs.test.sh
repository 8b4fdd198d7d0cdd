#!/bin/sh
# The bench runs end to end in its short mode and prints its whole table. No figure is judged here.
set -eu
build_dir=${1:?usage: bench_runs.test.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
out=$("$here/run.sh" "$build_dir" --short)
printf '%s\n' "$out"
fail() { echo "FAIL: $1" >&2; exit 1; }
printf '%s\n' "$out" | grep -Eq '^\| measure +\| Quenlark +\| reference +\| ratio +\|$' || fail "no table header"
for measure in "GET /api/state, " "GET of the page script" "GET /api/state of a " \
  "PUT of a 1 MB document" "PUT of a " "PUT → event, 1,000 streams" \
  "PUT → event, 100 streams, p99" "PUT → event, 1 MB document, 100 streams" \
  "resident memory, 100 stalled streams" "overlay, first board paint on a cold start" \
  "overlay, first board paint, warm cache" "overlay renderer CPU while a study runs" \
  "overlay JS heap after a collection" "React page that only shows a clock, first paint" \
  "React page that only shows a clock, renderer CPU" "React page that only shows a clock, JS heap"; do
  printf '%s\n' "$out" | grep -F "| $measure" | grep -Eq '\| [0-9]+\.[0-9]{2} +\|$' ||
    fail "no figures for: $measure"
done
echo "bench table complete"
