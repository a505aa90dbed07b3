#!/usr/bin/env bash
# Installs everything the build, the demo and the test suite need on Debian 12,
# then checks that every program they call is really there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# wine: /usr/bin/wine, wineserver and wineboot (wine64 alone has none of them).
$SUDO apt-get install -y -qq --no-install-recommends \
  cmake ninja-build g++ make python3 git \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 xvfb x11-utils x11-apps imagemagick \
  colord-data \
  debhelper lintian help2man fakeroot pkg-config dpkg-dev zip unzip \
  >/dev/null

# 32-bit Wine (wine32:i386) for the tests of the 32-bit Windows build, only
# where the kernel executes 32-bit x86 programs: on a kernel without IA-32
# emulation it cannot start, and once installed the wine launcher goes through
# its 32-bit part, so the 64-bit Windows tests would fail as well. Without it
# the suite reports the 32-bit Windows tests as skipped.
# shellcheck source=wine32.sh
source "$root/scripts/wine32.sh"
wine32=no
if x86_exec_probe; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
    $SUDO apt-get update -qq
  fi
  $SUDO apt-get install -y -qq --no-install-recommends wine32:i386 >/dev/null
  wine32=yes
else
  echo "setup: this kernel cannot execute 32-bit x86 programs: 32-bit Wine not installed," \
       "the 32-bit Windows build is tested without running its programs"
fi

# Every program the build, the demo and the suite call.
needed=(cmake ctest ninja g++ nm make python3 git flock timeout realpath mktemp
        dpkg-buildpackage dh lintian help2man pkg-config zip unzip
        x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-windres
        x86_64-w64-mingw32-objdump i686-w64-mingw32-g++-posix i686-w64-mingw32-gcc-posix
        i686-w64-mingw32-windres i686-w64-mingw32-objdump wine wineserver wineboot Xvfb import convert)
missing=()
for program in "${needed[@]}"; do
  command -v "$program" >/dev/null 2>&1 || missing+=("$program")
done
for header in /usr/include/gtest/gtest.h /usr/include/gmock/gmock.h /usr/src/googletest/CMakeLists.txt \
              /usr/share/colord/cmf/CIE1964-10deg-XYZ.cmf; do
  [ -e "$header" ] || missing+=("$header")
done
if [ "$wine32" = yes ] && ! reason=$("$root/scripts/wine32.sh"); then
  missing+=("32-bit Wine ($reason)")
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: missing after install: ${missing[*]}" >&2
  exit 1
fi
echo "setup: packages installed and checked"
