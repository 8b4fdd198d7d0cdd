#!/usr/bin/env bash
# Installs what the build and the tests need, and does nothing slow when it is all in place.
set -euo pipefail
cd "$(dirname "$0")/.."

apt_packages=(
  build-essential cmake pkg-config git
  libboost1.81-dev nlohmann-json3-dev libgtest-dev googletest
  libglib2.0-dev libwebkit2gtk-4.1-dev
  xvfb xauth xclip dbus openbox wmctrl xdotool imagemagick curl
  chromium wrk nginx binutils-mingw-w64-x86-64
  nodejs npm
)

missing=()
for p in "${apt_packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
# A machine whose node came from elsewhere keeps it.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do
    case "$p" in nodejs|npm) ;; *) filtered+=("$p") ;; esac
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi

stamp=web/node_modules/.quenlark-lock-sha
want=$(sha256sum web/package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  echo "install-deps: npm ci"
  (cd web && npm ci --no-audit --no-fund)
  echo "$want" >"$stamp"
fi
