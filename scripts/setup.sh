#!/usr/bin/env bash
# Installs everything the build, the demo and the test suite need on Debian 12,
# then checks that every program they call is really there.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# wine: /usr/bin/wine, wineserver and wineboot (wine64 alone has none of them).
$SUDO apt-get install -y -qq --no-install-recommends \
  cmake ninja-build g++ make python3 git \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  g++-mingw-w64-x86-64 wine wine64 xvfb x11-utils x11-apps imagemagick \
  colord-data \
  >/dev/null

# Every program the build, the demo and the suite call.
needed=(cmake ctest ninja g++ nm make python3 git flock timeout realpath mktemp
        x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-windres
        x86_64-w64-mingw32-objdump wine wineserver wineboot Xvfb import convert)
missing=()
for program in "${needed[@]}"; do
  command -v "$program" >/dev/null 2>&1 || missing+=("$program")
done
for header in /usr/include/gtest/gtest.h /usr/include/gmock/gmock.h /usr/src/googletest/CMakeLists.txt \
              /usr/share/colord/cmf/CIE1964-10deg-XYZ.cmf; do
  [ -e "$header" ] || missing+=("$header")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: missing after install: ${missing[*]}" >&2
  exit 1
fi
echo "setup: packages installed and checked"
