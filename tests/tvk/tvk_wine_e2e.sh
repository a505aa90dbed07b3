#!/usr/bin/env bash
# End-to-end runs of TVK62_124.dll under Wine: instrument-host.exe with the
# auto-operator answering the windows, its COM5 mapped by Wine to the
# pseudo-terminal of the Linux tvk-sim from a native build.
#   tvk_wine_e2e.sh NATIVE_BUILD_DIR HOST_EXE DRIVER_DLL
# Exits 77 (skipped) when no native build with tvk-sim is given.
set -u
native="${1:-}"
host="$(realpath "${2:?host program}")"
dll="$(realpath "${3:?driver dll}")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
sim="$native/sim/tvk/tvk-sim"
if [[ -z "$native" || ! -x "$sim" ]]; then
  echo "SKIPPED: needs the Linux tvk-sim: configure with -DDRIVERS_NATIVE_BUILD_DIR=<Linux build" \
       "tree> and build tvk-sim there first (have: '${native}')"
  exit 77
fi

export WINEDEBUG=-all
# A private prefix: its COM5 link and its wineserver are this test's alone.
export WINEPREFIX="${TVK_E2E_WINEPREFIX:-$HOME/.wine-drivers-tvk}"
# One run at a time per prefix: runs from other build trees wait here.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tvk-wine-e2e.XXXXXX")"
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

# start_sim ARGS...: tvk-sim writing TVK.CAL for COM5, and COM5 pointed at its pty.
start_sim() {
  "$sim" --write-settings TVK.CAL --settings-port COM5 "$@" >sim.out 2>sim.err &
  sim_pid=$!
  for _ in $(seq 100); do [[ -s sim.out ]] && break; sleep 0.05; done
  local pty
  pty="$(head -n1 sim.out)"
  if [[ -z "$pty" ]]; then echo "tvk-sim did not start: $(cat sim.err)"; exit 1; fi
  # The links are made after the server is up: a starting wineserver rewrites them.
  wineserver -p 60 >/dev/null 2>&1
  ln -sfn "/dev/$pty" "$WINEPREFIX/dosdevices/com5"
}

# run_host ANSWERS ARGS...: the host under Xvfb; output in host.out, answers log in answers.log.
run_host() {
  printf '%b' "$1" >answers.txt
  shift
  timeout 120 "$root/tests/win32ui/run_with_xvfb.sh" wine "$host" "$(basename "$dll")" \
    --answers answers.txt --answers-log answers.log "$@" >host.out 2>&1
}

spectrum_rows() {  # spectrum_rows FILE: the "nm,value" lines
  local n
  n=$(grep -cE '^[0-9]+,[0-9.]+$' "$1" 2>/dev/null)
  echo "${n:-0}"
}

expect_in() {  # expect_in FILE TEXT
  grep -qF -- "$2" "$1" || fail "'$2' not in $1: $(cat "$1")"
}

echo "== initialise, calibrate, measure, fetch"
start_sim --seed 13 --serial 4711
run_host 'box OK\nbox OK\n' --calibrate --measure --info --csv out.csv
rc=$?
[[ $rc -eq 0 ]] || fail "host exit code $rc: $(cat host.out)"
expect_in host.out "model: TVK62"
expect_in host.out "serial number: 4711"
expect_in host.out "configuration: R 45/0"
expect_in answers.log 'box "Calibration" "Place Instrument on White Reference" -> OK'
expect_in answers.log 'box "TVK" "Calibration Succeeded" -> OK'
rows=$(spectrum_rows out.csv)
[[ "$rows" -eq 36 ]] || fail "out.csv has $rows spectrum rows, want 36"
[[ "$(sed -n 2p out.csv | cut -d, -f1)" == 380 && "$(tail -n1 out.csv | cut -d, -f1)" == 730 ]] ||
  fail "out.csv does not span 380..730 nm"
stop_sim

echo "== a measurement started at the instrument, collected by polling"
start_sim --seed 14 --trigger-after 2
run_host '' --poll 30 --csv polled.csv
rc=$?
[[ $rc -eq 0 ]] || fail "host exit code $rc: $(cat host.out)"
rows=$(spectrum_rows polled.csv)
[[ "$rows" -eq 36 ]] || fail "polled.csv has $rows spectrum rows, want 36"
stop_sim

echo "== the status page in the configuration sheet, refreshed"
start_sim --serial 4711 --filter 5
run_host 'dialog "TVK Configuration"\nclick 1004\nlog\nok\n' --configure --info
rc=$?
[[ $rc -eq 0 ]] || fail "host exit code $rc: $(cat host.out)"
expect_in answers.log 'tab 1* "Current Status"'
expect_in answers.log 'control 6003 static "TVK62"'
expect_in answers.log 'control 6010 static "4711"'
expect_in answers.log 'control 6009 static "UV Excluded"'
expect_in answers.log 'result: all steps done'
stop_sim

echo "== the wrong instrument"
start_sim --model tvk62
run_host 'box OK\n' --info
rc=$?
[[ $rc -eq 4 ]] || fail "host exit code $rc for the wrong instrument: $(cat host.out)"
expect_in answers.log 'box "TVK62/124" "The wrong instrument is connected for this driver." -> OK'
stop_sim

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
