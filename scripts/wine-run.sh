#!/usr/bin/env bash
# Runs a Windows test program under Wine with one shared prefix per build.
# Used by CTest as the cross-compiling emulator.
set -eu
# A 32-bit program where Wine cannot run one: skipped (exit 77), not failed.
# shellcheck source=wine32.sh
source "$(dirname "$0")/wine32.sh"
if pe_is_x86 "$1" && reason=$(wine32_unavailable); then
  echo "SKIPPED: $reason"
  exit 77
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-${DRIVERS_WINEPREFIX:-$HOME/.wine-drivers}}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Tests start in parallel: one creates the prefix while the others wait (the
# marker, not system.reg, says it is complete: that file comes early, and
# even from a start that failed).
ready="$WINEPREFIX/.drivers-prefix-ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      if [ ! -d "$WINEPREFIX/drive_c/windows/system32" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w || true
      fi
      # A failed start (no usable loader) must not pass for a finished prefix.
      if [ -d "$WINEPREFIX/drive_c/windows/system32" ]; then touch "$ready"; fi
    fi
  ) 9>"$WINEPREFIX.init-lock"
fi
exec wine "$@"
