#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need. As root it runs apt-get;
# otherwise it prints the one line to run. With --for-tests it leaves out what only a user needs.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libtinyxml-dev libplist-dev libpng-dev uuid-dev libcurl4-openssl-dev
  libgtk-3-dev
  libegl-dev libgl-dev libglu1-mesa-dev libegl-mesa0 libgl1-mesa-dri
  xvfb xauth libxtst-dev
  python3 openssl
)
# The update and usage tests run a local HTTPS server (python3) with a certificate openssl makes.
# Help and the maker's site open in the user's browser through xdg-open; the tests put their own
# recording xdg-open first on PATH.
# OpenCV is the peer bench_peers measures against; the bundle and the tests never link it.
[ "${1:-}" = "--for-tests" ] || PACKAGES+=(xdg-utils libopencv-dev)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # The package lists may be absent or stale on a fresh machine.
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing packages. Run: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
