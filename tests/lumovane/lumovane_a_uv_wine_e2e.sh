#!/usr/bin/env bash
# End-to-end run of LumoVane3300A.dll under Wine: the UV setup page of the
# configuration sheet moved through real scroll-bar messages, and a UV
# calibration run to its end against the Linux lumovane-sim (a fluorescent
# white sample) on the pseudo-terminal Wine maps to COM5. The settling waits
# are real (two seconds a move): the target is one the search reaches in a
# few moves.
#   lumovane_a_uv_wine_e2e.sh NATIVE_BUILD_DIR HOST_EXE DRIVER_DLL DATA_DIR
# Exits 77 (skipped) when no native build with lumovane-sim is given.
set -u
native="${1:-}"
host="$(realpath "${2:?host program}")"
dll="$(realpath "${3:?driver dll}")"
data="$(realpath "${4:?data directory}")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
sim="$native/sim/lumovane/lumovane-sim"
# shellcheck source=../support/wine_e2e.sh
source "$root/tests/support/wine_e2e.sh"
wine_e2e_begin "${LUMOVANE_E2E_WINEPREFIX:-$HOME/.wine-drivers-lumovane}" "$dll"
settings="Lumo-Vane 3300A.CAL"
target=120
# The illuminant tables, found in the current directory without a registry entry.
cp "$data/IlluminantObserver.dat" .

echo "== UV page: recall, line, thumb and page moves, then a UV calibration to $target"
start_sim "$settings" --verbose --model-letter A --fluorescent-white --seed 1 --calibrated
# Recall "User Adjusted 1" (the simulator keeps it at 400), then 401, 510, 520.
# The target is typed and checked as the focus leaves it for "Calibrate UV";
# the sample prompt gets OK and the progress window closes by itself.
script='dialog "Lumo-Vane 3300A Configuration"\nsheet tab 2\n'
script+='select 6018 "User Adjusted 1"\n'
script+='scroll 6017 lineright\nscroll 6017 thumb 510\nscroll 6017 pageright\n'
script+="focus 6021\ntype 6021 $target\nfocus 6020\nclick 6020\nbox OK\n"
script+='wait 90\nprogress "UV Calibration"\nlog\nok\n'
run_host "$script" --configure
rc=$?
[[ $rc -eq 0 ]] || fail "host exit code $rc: $(cat host.out)"
expect_in answers.log 'tab 2* "UV Setup"'
expect_in answers.log 'control 6017 scrollbar "" pos 500 range 0..1008 page 10'
expect_in answers.log 'scroll 6017 lineright -> 401'
expect_in answers.log 'scroll 6017 thumb 510 -> 510'
expect_in answers.log 'scroll 6017 pageright -> 520'
expect_in answers.log 'window "Lumo-Vane 3300A UV Calibration"'
expect_in answers.log 'closed "Lumo-Vane 3300A UV Calibration"'
expect_in answers.log 'result: all steps done'
grep -q '^box "Instrument Error"' answers.log && fail "an instrument error was shown: $(cat answers.log)"

# The moves the simulator heard: the page's three, then the search's, and the
# page's status fields after the search agree with where they took the filter.
grep -oE 'command "UV0[01][0-9]{3}' sim.err | cut -d'"' -f2 >moves.txt
python3 - "$target" <<'PY' || fail "the UV moves or the status fields are wrong: $(cat moves.txt answers.log)"
import re, sys
target = float(sys.argv[1])
moves = open("moves.txt").read().split()
assert moves[:3] == ["UV01001", "UV01109", "UV01010"], moves
search = moves[3:]
# The search starts from the middle of the travel and moves at most 11 times.
assert search and search[0] == "UV00020", search
assert len(search) <= 11, search
position = 400 + sum((1 if m[3] == "1" else -1) * int(m[4:]) for m in moves)
log = open("answers.log").read()
after = log[log.index('closed "Lumo-Vane 3300A UV Calibration"'):]
field = lambda id: re.search(r'control %d static "([^"]*)"' % id, after).group(1)
assert int(field(6023)) == position, (field(6023), position)
assert ('control 6017 scrollbar "" pos %d ' % position) in after, position
index = float(field(6024))
assert re.fullmatch(r"-?\d+\.\d{5}", field(6024)), field(6024)
# One filter step moves the whiteness by about the slope: the search ends within a few.
slope = abs(float(field(6025)))
assert abs(index - target) <= max(1.0, 3 * slope), (index, slope)
print("search moves: %d, final position %d, whiteness %s" % (len(search), position, field(6024)))
PY
# OK stored the target and the recalled setting in the A variant's own file.
python3 - "$target" <<'PY' || fail "$settings does not hold the page's values"
import struct, sys
data = open("Lumo-Vane 3300A.CAL", "rb").read()
assert len(data) == 248, len(data)
assert struct.unpack_from("<d", data, 152)[0] == float(sys.argv[1]), data[152:160]
assert data[241] == 2, data[241]
PY
stop_sim

wine_e2e_end
