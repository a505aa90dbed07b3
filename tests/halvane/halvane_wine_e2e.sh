#!/usr/bin/env bash
# End-to-end runs of Halvane450.dll under Wine: instrument-host.exe with the
# auto-operator answering the native windows, its COM5 mapped by Wine to the
# pseudo-terminal of the Linux halvane-sim from a native build.
#   halvane_wine_e2e.sh NATIVE_BUILD_DIR HOST_EXE DRIVER_DLL
# Exits 77 (skipped) when no native build with halvane-sim is given.
set -u
native="${1:-}"
host="$(realpath "${2:?host program}")"
dll="$(realpath "${3:?driver dll}")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
sim="$native/sim/halvane/halvane-sim"
if [[ -z "$native" || ! -x "$sim" ]]; then
  echo "SKIPPED: needs the Linux halvane-sim: configure with -DDRIVERS_NATIVE_BUILD_DIR=<Linux" \
       "build tree> and build halvane-sim there first (have: '${native}')"
  exit 77
fi

export WINEDEBUG=-all
# A private prefix: its COM5 link and its wineserver are this test's alone.
export WINEPREFIX="${HALVANE_E2E_WINEPREFIX:-$HOME/.wine-drivers-halvane}"
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/halvane-wine-e2e.XXXXXX")"
sim_pid=""
stop_sim() {
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; fi
  sim_pid=""
}
cleanup() {
  stop_sim
  wineserver -k 2>/dev/null
  rm -f "$WINEPREFIX/dosdevices/com5"
  rm -rf "$work"
}
trap cleanup EXIT
cp "$dll" "$work/"
cd "$work"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_in() {  # expect_in FILE TEXT
  grep -qF -- "$2" "$1" || fail "'$2' not in $1: $(cat "$1")"
}

# start_sim ARGS...: halvane-sim writing Vantrel.CAL for COM5, and COM5 pointed at its pty.
start_sim() {
  "$sim" --write-settings Vantrel.CAL --settings-port COM5 --baud 19200 "$@" >sim.out 2>sim.err &
  sim_pid=$!
  for _ in $(seq 100); do [[ -s sim.out ]] && break; sleep 0.05; done
  local pty
  pty="$(head -n1 sim.out)"
  if [[ -z "$pty" ]]; then echo "halvane-sim did not start: $(cat sim.err)"; exit 1; fi
  wineserver -p 60 >/dev/null 2>&1
  ln -sfn "/dev/$pty" "$WINEPREFIX/dosdevices/com5"
}

# run_host ANSWERS ARGS...: the host under Xvfb; output in host.out, answers log in answers.log.
run_host() {
  printf '%s' "$1" >answers.txt
  shift
  timeout 180 "$root/tests/win32ui/run_with_xvfb.sh" wine "$host" "$(basename "$dll")" \
    --answers answers.txt --answers-log answers.log "$@" >host.out 2>&1
}

echo "== calibrate black and white, measure both specular sets, fetch"
start_sim --seed 5 --condition RBN
run_host $'box OK\nbox OK\nbox OK\n' --calibrate --measure --info --csv out.csv
rc=$?
[[ $rc -eq 0 ]] || fail "host exit code $rc: $(cat host.out)"
expect_in answers.log 'box "Calibration" "Place Black Trap On Port" -> OK'
expect_in answers.log 'box "Calibration" "Place White Tile on Port" -> OK'
expect_in answers.log 'box "Vantrel" "Calibration Succeeded" -> OK'
expect_in host.out "model: Vantrel"
expect_in host.out "configuration: RBL"
expect_in out.csv "nm,specular_included,specular_excluded"
rows=$(grep -cE '^[0-9]+,[0-9.]+,[0-9.]+$' out.csv)
[[ "$rows" -eq 40 ]] || fail "out.csv has $rows rows with both sets, want 40"
stop_sim

echo "== the settings page, then a tile file through the file-open dialog"
start_sim --condition RIN
# A tile file for the excluded set: 0.870, 0.8715, ... (the simulator's tile).
python3 -c 'print("E tile"); print(" ".join("%.4f" % (0.87 + 0.0015 * i) for i in range(40)))' \
  >WHITESI.DAT
tile="Z:$(pwd | tr / '\\')\\WHITESI.DAT"
script=$'dialog "Vantrel Configuration"\nlog\nclick 1002\nsheet tab 1\nclick 1020\n'
script+=$'dialog Open\ntype 1148 "'"${tile//\\/\\\\}"$'"\nkey enter\n'
script+=$'dialog "Vantrel Configuration"\nclick 1002\nlog\nok\n'
run_host "$script" --configure
rc=$?
[[ $rc -eq 0 ]] || fail "host exit code $rc: $(cat host.out)"
expect_in answers.log 'tab 2* "Settings"'
expect_in answers.log 'control 1006 combo "Large"'
expect_in answers.log 'control 1025 static "Not Calibrated"'
expect_in answers.log 'control 1021 edit "0.870"'
expect_in answers.log 'result: all steps done'
# The record: specular excluded chosen, and set 1 of the white tile from the file.
python3 - <<'PY' || fail "Vantrel.CAL does not hold the page's values"
import struct
data = open("Vantrel.CAL", "rb").read()
assert len(data) == 3748, len(data)
assert data[146:147] == b"E", data[144:147]
first = struct.unpack_from("<f", data, 148 + 160)[0]
assert abs(first - 0.87) < 1e-6, first
PY
stop_sim

echo "== the wrong instrument"
start_sim --identity q
run_host $'box OK\n' --info
rc=$?
[[ $rc -ne 0 ]] || fail "host exit code 0 for the wrong instrument"
expect_in answers.log 'box "Vantrel" "The wrong instrument is connected for this driver." -> OK'
stop_sim

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
