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
# shellcheck source=../support/wine_e2e.sh
source "$root/tests/support/wine_e2e.sh"
wine_e2e_begin "${TVK_E2E_WINEPREFIX:-$HOME/.wine-drivers-tvk}" "$dll"

spectrum_rows() {  # spectrum_rows FILE: the "nm,value" lines
  local n
  n=$(grep -cE '^[0-9]+,[0-9.]+$' "$1" 2>/dev/null)
  echo "${n:-0}"
}

echo "== initialise, calibrate, measure, fetch"
start_sim TVK.CAL --seed 13 --serial 4711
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
start_sim TVK.CAL --seed 14 --trigger-after 2
run_host '' --poll 30 --csv polled.csv
rc=$?
[[ $rc -eq 0 ]] || fail "host exit code $rc: $(cat host.out)"
rows=$(spectrum_rows polled.csv)
[[ "$rows" -eq 36 ]] || fail "polled.csv has $rows spectrum rows, want 36"
stop_sim

echo "== the status page in the configuration sheet, refreshed"
start_sim TVK.CAL --serial 4711 --filter 5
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
start_sim TVK.CAL --model tvk62
run_host 'box OK\n' --info
rc=$?
[[ $rc -eq 4 ]] || fail "host exit code $rc for the wrong instrument: $(cat host.out)"
expect_in answers.log 'box "TVK62/124" "The wrong instrument is connected for this driver." -> OK'
stop_sim

wine_e2e_end
