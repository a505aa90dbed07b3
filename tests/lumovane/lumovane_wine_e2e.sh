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
# shellcheck source=../support/wine_e2e.sh
source "$root/tests/support/wine_e2e.sh"
wine_e2e_begin "${LUMOVANE_E2E_WINEPREFIX:-$HOME/.wine-drivers-lumovane}" "$dll"
settings="Lumo-Vane 3300.CAL"

echo "== initialise, measure (calibrated instrument, specular included), fetch"
start_sim "$settings" --seed 13 --calibrated --settings-specular I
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
start_sim "$settings" --lens 1 --aperture 3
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
start_sim "$settings" --model-letter A
run_host '' --info
rc=$?
[[ $rc -eq 4 ]] || fail "host exit code $rc for the wrong model: $(cat host.out)"
grep -q '^box ' answers.log 2>/dev/null && fail "a box was shown: $(cat answers.log)"
stop_sim

wine_e2e_end
