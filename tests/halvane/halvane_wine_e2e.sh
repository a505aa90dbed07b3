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
# shellcheck source=../support/wine_e2e.sh
source "$root/tests/support/wine_e2e.sh"
wine_e2e_begin "${HALVANE_E2E_WINEPREFIX:-$HOME/.wine-drivers-halvane}" "$dll"

echo "== calibrate black and white, measure both specular sets, fetch"
start_sim Vantrel.CAL --baud 19200 --seed 5 --condition RBN
run_host 'box OK\nbox OK\nbox OK\n' --calibrate --measure --info --csv out.csv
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
start_sim Vantrel.CAL --baud 19200 --condition RIN
# A tile file for the excluded set: 0.870, 0.8715, ... (the simulator's tile).
python3 -c 'print("E tile"); print(" ".join("%.4f" % (0.87 + 0.0015 * i) for i in range(40)))' \
  >WHITESI.DAT
tile="Z:$(pwd | tr / '\\')\\WHITESI.DAT"
# Each backslash: doubled for the auto-operator's quotes, doubled again for printf %b.
script='dialog "Vantrel Configuration"\nlog\nclick 1002\nsheet tab 1\nclick 1020\n'
script+='dialog Open\ntype 1148 "'"${tile//\\/\\\\\\\\}"'"\nkey enter\n'
script+='dialog "Vantrel Configuration"\nclick 1002\nlog\nok\n'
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
start_sim Vantrel.CAL --baud 19200 --identity q
run_host 'box OK\n' --info
rc=$?
[[ $rc -ne 0 ]] || fail "host exit code 0 for the wrong instrument"
expect_in answers.log 'box "Vantrel" "The wrong instrument is connected for this driver." -> OK'
stop_sim

wine_e2e_end
