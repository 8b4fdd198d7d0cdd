#!/bin/sh
# Side-by-side figures of the headless host against nginx and a C floor server on loopback (see
# bench.mjs). Usage: bench/run.sh BUILD_DIR [--short]; --short runs every row for a fraction of a
# second, only to show that the bench works. Runs in a network namespace of its own, so port 47831
# is free whatever else runs on the machine.
set -eu

build_dir=$(cd "${1:?usage: bench/run.sh BUILD_DIR [--short]}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$build_dir/src/shell/quenlark-server" ] || { echo "no quenlark-server in $build_dir: build the host first" >&2; exit 1; }
# nginx runs from the copy that scripts/install-deps.sh unpacked, never from a system service.
nginx_bin_dir=$(cd "$here/.." && pwd)/.tools/nginx/usr/sbin
[ -x "$nginx_bin_dir/nginx" ] || { echo "no nginx in $nginx_bin_dir: run scripts/install-deps.sh bench" >&2; exit 1; }
PATH=$nginx_bin_dir:$PATH
export PATH

if [ -z "${QUENLARK_BENCH_INSIDE:-}" ]; then
  exec env QUENLARK_BENCH_INSIDE=1 unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$build_dir" "$@"
fi

mkdir -p "$build_dir/bench"
cc -O2 -Wall -Wextra -o "$build_dir/bench/floor_server" "$here/floor_server.c"
cc -O2 -Wall -Wextra -pthread -o "$build_dir/bench/bench_client" "$here/bench_client.c"

# A thousand streams on each side need more descriptors than the usual 1,024.
ulimit -n "$(ulimit -Hn)"
exec node "$here/bench.mjs" "$build_dir" "$@"
