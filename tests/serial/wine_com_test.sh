#!/usr/bin/env bash
# Runs the Win32 serial test program under Wine against COM7 and COM10, each a
# link in a private Wine prefix to a pseudo-terminal with a responder behind it.
# Usage: wine_com_test.sh <serial_win32_test.exe> <wine prefix dir> [python3]
set -eu
exe=$1
prefix=$2
python=${3:-python3}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/wine32.sh
source "$here/../../scripts/wine32.sh"
if pe_is_x86 "$exe" && reason=$(wine32_unavailable); then
  echo "SKIPPED: $reason"
  exit 77
fi

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi

peer=
cleanup() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null && wait "$peer" 2>/dev/null || true
  rm -f "$WINEPREFIX/dosdevices/com7" "$WINEPREFIX/dosdevices/com10"
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

# A starting wineserver rewrites the low comN links: start it first, then link.
wineserver -p >/dev/null 2>&1
wine cmd /c exit >/dev/null 2>&1 || true

ready=$(mktemp)
"$python" "$here/pty_responder.py" "$WINEPREFIX/dosdevices/com7" "$WINEPREFIX/dosdevices/com10" >"$ready" &
peer=$!
for _ in $(seq 50); do
  grep -q ready "$ready" && break
  sleep 0.1
done
rm -f "$ready"
[ -L "$WINEPREFIX/dosdevices/com10" ] || { echo "pty responder did not start" >&2; exit 1; }

# Output to a file, not a pipe: Wine's helpers hold a pipe open after the program ends.
log=$(mktemp)
status=0
SERIAL_TEST_PORT=COM7 SERIAL_TEST_PORT_HIGH=COM10 wine "$exe" >"$log" 2>&1 || status=$?
cat "$log"
rm -f "$log"
exit $status
