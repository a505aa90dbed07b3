#!/usr/bin/env bash
# Runs a command (usually a Windows program through scripts/wine-run.sh) with
# an X display: when DISPLAY is unset it starts Xvfb on a free display and
# stops it afterwards. Wine binds a prefix's windows to the display its server
# started with, so a run on its own display also gets its own prefix
# (~/.wine-drivers-x<display>, kept for reuse; an explicit WINEPREFIX wins).
# It also tells Wine once per prefix not to wait for a window manager
# (Managed=N), which otherwise adds about 2 s to every window closed.
#   run_with_xvfb.sh <command> [args...]
set -u
if [ $# -eq 0 ]; then
  echo "usage: $0 <command> [args...]" >&2
  exit 2
fi

xvfb_pid=""
own_prefix=""
cleanup() {
  if [ -n "$own_prefix" ]; then
    # Only this run's prefix: its processes hold the display about to go.
    WINEPREFIX="$own_prefix" wineserver -k 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${DISPLAY:-}" ]; then
  display=""
  for candidate in $(seq 91 191); do
    # Taken when its lock file or socket exists.
    [ -e "/tmp/.X${candidate}-lock" ] || [ -e "/tmp/.X11-unix/X${candidate}" ] && continue
    Xvfb ":${candidate}" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    # Xvfb needs a moment before it accepts clients; wait at most 10 s. If it
    # quits, another run took the display first: try the next one.
    for _ in $(seq 100); do
      [ -e "/tmp/.X11-unix/X${candidate}" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X${candidate}" ]; then
      display=$candidate
      break
    fi
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  done
  if [ -z "$display" ]; then
    echo "$0: could not start Xvfb on a free display" >&2
    exit 1
  fi
  export DISPLAY=":${display}"
  if [ -z "${WINEPREFIX:-}" ] && command -v wine >/dev/null 2>&1; then
    own_prefix="$HOME/.wine-drivers-x${display}"
    export WINEPREFIX="$own_prefix"
  fi
fi

if command -v wine >/dev/null 2>&1; then
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEPREFIX=${WINEPREFIX:-${DRIVERS_WINEPREFIX:-$HOME/.wine-drivers}}
  if ! grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  fi
fi

"$@"
exit $?
