#!/usr/bin/env bash
# Runs a Windows test program under Wine with one shared prefix per build.
# Used by CTest as the cross-compiling emulator.
set -eu
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-${DRIVERS_WINEPREFIX:-$HOME/.wine-drivers}}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Tests start in parallel: one creates the prefix while the others wait (the
# marker, not system.reg, says it is complete: wineboot writes that early).
ready="$WINEPREFIX/.drivers-prefix-ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w || true
      fi
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.init-lock"
fi
exec wine "$@"
