#!/usr/bin/env bash
# Runs a Windows test program under Wine with one shared prefix per build.
# Used by CTest as the cross-compiling emulator.
set -eu
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-${DRIVERS_WINEPREFIX:-$HOME/.wine-drivers}}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
exec wine "$@"
