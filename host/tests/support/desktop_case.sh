# Sourced by the desktop test scripts: failing with the case's logs, notes, and bounded waits.
# Expects `case_name` and `work` (the case's folder, where each process writes NAME.err).

fail() {
  echo "FAIL [$case_name]: $*" >&2
  for log in "$work"/*.err; do
    [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}
note() { echo "[$case_name] $*"; }

# Polls `$@` every 50 ms until it succeeds or `seconds` pass.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$(($(date +%s%N) + seconds * 1000000000))
  until "$@"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || fail "timed out after ${seconds}s waiting for $what"
    sleep 0.05
  done
}
