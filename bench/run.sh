#!/bin/sh
# Figures of the headless host on loopback: GET /api/state throughput and latency (wrk), the time
# from an accepted PUT to its event on 100 open streams, and resident memory idle and under load.
# Usage: bench/run.sh BUILD_DIR. Runs in its own network namespace so that port 47831 is free.
set -eu

build_dir=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
server="$build_dir/src/shell/quenlark-server"
[ -x "$server" ] || { echo "no $server: build the host first" >&2; exit 1; }

if [ -z "${QUENLARK_BENCH_INSIDE:-}" ]; then
  exec env QUENLARK_BENCH_INSIDE=1 unshare -n sh -c 'ip link set lo up && exec "$0" "$1"' "$0" "$build_dir"
fi

home=$(mktemp -d /tmp/quenlark-bench-XXXXXX)
host_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT INT TERM

HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  XDG_CACHE_HOME="$home/cache" "$server" 2>"$home/stderr" &
host_pid=$!
i=0
until curl -s -o /dev/null http://127.0.0.1:47831/api/state; do
  i=$((i + 1))
  [ $i -lt 200 ] || { echo "host did not start:" >&2; cat "$home/stderr" >&2; exit 1; }
  sleep 0.05
done

rss() { awk '/VmRSS/ { print $2 }' "/proc/$host_pid/status"; }
# Largest resident size seen while the given command runs.
peak_rss_during() {
  peak=$(rss)
  "$@" &
  job=$!
  while kill -0 "$job" 2>/dev/null; do
    now=$(rss)
    [ "$now" -gt "$peak" ] && peak=$now
    sleep 0.1
  done
  wait "$job"
}

echo "resident memory idle: $(rss) KiB"
echo
echo "GET /api/state, wrk 2 threads, 32 connections, 5 s:"
peak_rss_during wrk -t2 -c32 -d5s --latency http://127.0.0.1:47831/api/state >"$home/wrk.txt"
grep -E 'Requests/sec|Latency|50%|90%|99%' "$home/wrk.txt" | sed 's/^/  /'
echo "  resident memory peak under load: $peak KiB"
echo
peak_rss_during node "$here/event_latency.mjs" 100 50
echo "  resident memory peak with 100 streams: $peak KiB"
echo "resident memory after: $(rss) KiB"
