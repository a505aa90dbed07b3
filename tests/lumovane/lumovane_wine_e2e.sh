#!/usr/bin/env bash
# End-to-end runs of LumoVane3300.dll under Wine: instrument-host.exe with the
# auto-operator answering the windows, its COM5 mapped by Wine to the
# pseudo-terminal of the Linux lumovane-sim from a native build.
#   lumovane_wine_e2e.sh NATIVE_BUILD_DIR HOST_EXE DRIVER_DLL
# Exits 77 (skipped) when no native build with lumovane-sim is given.
set -u
native="${1:-}"
host="$(realpath "${2:?host program}")"
dll="$(realpath "${3:?driver dll}")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
sim="$native/sim/lumovane/lumovane-sim"
if [[ -z "$native" || ! -x "$sim" ]]; then
  echo "SKIPPED: needs the Linux lumovane-sim: configure with -DDRIVERS_NATIVE_BUILD_DIR=<Linux" \
       "build tree> and build lumovane-sim there first (have: '${native}')"
  exit 77
fi

export WINEDEBUG=-all
# A private prefix: its COM5 link and its wineserver are this test's alone.
export WINEPREFIX="${LUMOVANE_E2E_WINEPREFIX:-$HOME/.wine-drivers-lumovane}"
# One run at a time per prefix: runs from other build trees wait here.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/lumovane-wine-e2e.XXXXXX")"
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
settings="Lumo-Vane 3300.CAL"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# start_sim ARGS...: lumovane-sim writing the settings file for COM5, and COM5 pointed at its pty.
start_sim() {
  "$sim" --write-settings "$settings" --settings-port COM5 "$@" >sim.out 2>sim.err &
  sim_pid=$!
  for _ in $(seq 100); do [[ -s sim.out ]] && break; sleep 0.05; done
  local pty
  pty="$(head -n1 sim.out)"
  if [[ -z "$pty" ]]; then echo "lumovane-sim did not start: $(cat sim.err)"; exit 1; fi
  # The links are made after the server is up: a starting wineserver rewrites them.
  wineserver -p 60 >/dev/null 2>&1
  mkdir -p "$WINEPREFIX/dosdevices"
  ln -sfn "/dev/$pty" "$WINEPREFIX/dosdevices/com5"
}

# run_host ANSWERS ARGS...: the host under Xvfb; output in host.out, answers log in answers.log.
run_host() {
  printf '%b' "$1" >answers.txt
  shift
  timeout 120 "$root/tests/win32ui/run_with_xvfb.sh" wine "$host" "$(basename "$dll")" \
    --answers answers.txt --answers-log answers.log "$@" >host.out 2>&1
}

expect_in() {  # expect_in FILE TEXT
  grep -qF -- "$2" "$1" || fail "'$2' not in $1: $(cat "$1")"
}

echo "== initialise, measure (calibrated instrument, specular included), fetch"
start_sim --seed 13 --calibrated --settings-specular I
run_host '' --measure --info --csv out.csv
rc=$?
[[ $rc -eq 0 ]] || fail "host exit code $rc: $(cat host.out)"
expect_in host.out "model: Lumo-Vane 3300"
expect_in host.out "serial number: 3L0417"
expect_in host.out "range: 360-750 nm"
expect_in host.out "configuration: RIL"
rows=$(grep -cE '^[0-9]+,[0-9.]+$' out.csv 2>/dev/null)
[[ "${rows:-0}" -eq 40 ]] || fail "out.csv has ${rows:-0} spectrum rows, want 40"
[[ "$(sed -n 2p out.csv | cut -d, -f1)" == 360 && "$(tail -n1 out.csv | cut -d, -f1)" == 750 ]] ||
  fail "out.csv does not span 360..750 nm"
stop_sim

echo "== the settings page in the configuration sheet"
start_sim --lens 1 --aperture 3
run_host 'dialog "Lumo-Vane 3300 Configuration"\nclick 1026\nlog\ntype 6012 0\nok\n' --configure
rc=$?
[[ $rc -eq 0 ]] || fail "host exit code $rc: $(cat host.out)"
expect_in answers.log 'tab 1* "Settings"'
expect_in answers.log 'control 6002 static "Medium"'
expect_in answers.log 'control 6001 static "Small"'
expect_in answers.log 'control 1025 static "Not Calibrated"'
expect_in answers.log 'control 1003 radio "Both" hidden'
expect_in answers.log 'control 6004 group "UV" disabled'
expect_in answers.log 'result: all steps done'
minutes=$(od -An -tx1 -j132 -N4 "$settings" | tr -d ' \n')
[[ "$minutes" == 00000000 ]] || fail "minutes in the settings file: $minutes, want 0"
stop_sim

echo "== the wrong model letter: no message"
start_sim --model-letter A
run_host '' --info
rc=$?
[[ $rc -eq 4 ]] || fail "host exit code $rc for the wrong model: $(cat host.out)"
grep -q '^box ' answers.log 2>/dev/null && fail "a box was shown: $(cat answers.log)"
stop_sim

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
