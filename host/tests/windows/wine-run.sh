#!/usr/bin/env bash
# Runs a Windows program under the build's Wine prefix: wine-run.sh program.exe [arguments...]
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
exec wine "$@"
