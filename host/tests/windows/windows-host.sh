#!/usr/bin/env bash
# Stands in for the Linux host binary in the HTTP suites: runs the Windows host under Wine with
# its roaming application data folder at $XDG_DATA_HOME, where the suites look for the data.
set -euo pipefail
: "${QUENLARK_WINDOWS_HOST:?QUENLARK_WINDOWS_HOST must name the Windows host executable}"
appdata="${XDG_DATA_HOME:?}"
source "$(dirname "$0")/wine-env.sh"
export QUENLARK_TEST_APPDATA="Z:${appdata//\//\\}"
# The same process id from here on: the suites kill and wait for it.
exec wine "$QUENLARK_WINDOWS_HOST" "$@"
