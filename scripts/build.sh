#!/usr/bin/env bash
# Configures and builds one flavour: linux (default), asan, release (Release
# with Debian's default compiler and linker flags), win (64-bit Windows) or
# win-x86 (32-bit Windows). Warnings are errors here (DRIVERS_WERROR), never in
# a consumer's build. The Windows flavours also collect their
# deliverables (the driver DLLs and instrument-host.exe) in dist/windows-x64/
# and dist/windows-x86/.
# win-ship and win-x86-ship build what the Windows bundles ship (scripts/package.sh).
# Usage: scripts/build.sh [linux|asan|release|win|win-x86|win-ship|win-x86-ship] [extra cmake args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-linux}
shift || true
jobs=${JOBS:-$(nproc)}
case "$flavour" in
  linux) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) args=(-DCMAKE_BUILD_TYPE=Debug -DDRIVERS_SANITIZE=ON) ;;
  release)
    # What a distribution builds with: -O3 from Release, plus dpkg-buildflags'
    # fortify, stack protector, format checks and hardening linker flags.
    args=(-DCMAKE_BUILD_TYPE=Release -DDRIVERS_PACKAGE_TEST=ON)
    if command -v dpkg-buildflags >/dev/null; then
      CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
      LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
      export CXXFLAGS LDFLAGS
    fi ;;
  win) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
             -DDRIVERS_NATIVE_BUILD_DIR="$root/build/linux" -DDRIVERS_DIST_DIR="$root/dist/windows-x64") ;;
  win-ship | win-x86-ship)
    # What the Windows bundles ship: Release, no undefined-behaviour trap, no tests.
    toolchain=mingw-w64.cmake dist=windows-x64
    if [ "$flavour" = win-x86-ship ]; then toolchain=mingw-w64-i686.cmake dist=windows-x86; fi
    args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain"
          -DDRIVERS_UBSAN_TRAP=OFF -DDRIVERS_TESTS=OFF -DDRIVERS_DIST_DIR="$root/dist/ship/$dist") ;;
  win-x86) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"
                 -DDRIVERS_NATIVE_BUILD_DIR="$root/build/linux" -DDRIVERS_DIST_DIR="$root/dist/windows-x86") ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$flavour" -G Ninja -DDRIVERS_WERROR=ON "${args[@]}" "$@" >/dev/null
cmake --build "$root/build/$flavour" -j "$jobs"
