#!/usr/bin/env bash
# Runs a command (usually a Windows program through scripts/wine-run.sh) with
# an X display. When DISPLAY is unset it starts its own Xvfb and stops it
# afterwards; the X server picks a free display number itself (-displayfd), so
# runs started at the same moment never end up on one display.
#
# Wine binds a prefix's windows to the display its server's desktop process
# started on: a prefix whose server outlives that display, or serves two
# displays, leaves every later window (and the processes waiting on it) hung.
# So a run on its own display also gets a Wine prefix of its own for that
# display (~/.wine-drivers-x<display>, kept for reuse) and stops that prefix's
# server before the display goes. An explicit WINEPREFIX wins; it must then be
# private to this run (a test's own prefix), since its server is stopped too.
# Tests that use this script carry the CTest resource lock "display"
# (drivers_needs_display in cmake/Testing.cmake), so a suite runs them one at
# a time. It also tells Wine once per prefix not to wait for a window manager
# (Managed=N), which otherwise adds about 2 s to every window closed.
#   run_with_xvfb.sh <command> [args...]
set -u
if [ $# -eq 0 ]; then
  echo "usage: $0 <command> [args...]" >&2
  exit 2
fi

xvfb_pid=""
bound_prefix=""
display_file=""
child=""
cleanup() {
  [ -n "$child" ] && kill "$child" 2>/dev/null
  if [ -n "$bound_prefix" ]; then
    # The server and its desktop process hold the display about to go: end
    # them first, and wait, so the next user of this prefix starts afresh.
    WINEPREFIX="$bound_prefix" wineserver -k 2>/dev/null
    WINEPREFIX="$bound_prefix" wineserver -w 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  [ -n "$display_file" ] && rm -f "$display_file"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${DISPLAY:-}" ]; then
  display_file=$(mktemp "${TMPDIR:-/tmp}/xvfb-display.XXXXXX")
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  # Xvfb writes the number once it accepts clients; wait at most 10 s.
  display=""
  for _ in $(seq 100); do
    display=$(tr -dc 0-9 <"$display_file")
    [ -n "$display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$display" ]; then
    echo "$0: could not start Xvfb" >&2
    exit 1
  fi
  export DISPLAY=":${display}"
  if command -v wine >/dev/null 2>&1; then
    if [ -z "${WINEPREFIX:-}" ]; then
      export WINEPREFIX="$HOME/.wine-drivers-x${display}"
      # A server left there by a run that was killed outright served a display
      # that is gone (this number was free): the run must not join it.
      wineserver -k 2>/dev/null
      wineserver -w 2>/dev/null
    fi
    bound_prefix="$WINEPREFIX"
  fi
fi

if command -v wine >/dev/null 2>&1; then
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEPREFIX=${WINEPREFIX:-${DRIVERS_WINEPREFIX:-$HOME/.wine-drivers}}
  if ! grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  fi
fi

# In the background with a wait, so a time-out's TERM ends the run (and the
# clean-up stops the prefix's processes) even while the program hangs.
"$@" <&0 &
child=$!
wait "$child"
exit $?
