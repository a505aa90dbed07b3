#!/usr/bin/env bash
# Configures and builds one flavour: linux (default), asan, win (64-bit
# Windows) or win-x86 (32-bit Windows). The Windows flavours also collect their
# deliverables (the driver DLLs and instrument-host.exe) in dist/windows-x64/
# and dist/windows-x86/.
# Usage: scripts/build.sh [linux|asan|win|win-x86] [extra cmake args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-linux}
shift || true
jobs=${JOBS:-$(nproc)}
case "$flavour" in
  linux) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) args=(-DCMAKE_BUILD_TYPE=Debug -DDRIVERS_SANITIZE=ON) ;;
  win) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
             -DDRIVERS_NATIVE_BUILD_DIR="$root/build/linux" -DDRIVERS_DIST_DIR="$root/dist/windows-x64") ;;
  win-x86) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"
                 -DDRIVERS_NATIVE_BUILD_DIR="$root/build/linux" -DDRIVERS_DIST_DIR="$root/dist/windows-x86") ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$flavour" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$root/build/$flavour" -j "$jobs"
