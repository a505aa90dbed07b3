#!/usr/bin/env bash
# Configures and builds one flavour: linux (default), asan or win.
# Usage: scripts/build.sh [linux|asan|win] [extra cmake args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-linux}
shift || true
jobs=${JOBS:-$(nproc)}
case "$flavour" in
  linux) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) args=(-DCMAKE_BUILD_TYPE=Debug -DDRIVERS_SANITIZE=ON) ;;
  win) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
             -DDRIVERS_NATIVE_BUILD_DIR="$root/build/linux") ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$flavour" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$root/build/$flavour" -j "$jobs"
