#!/usr/bin/env bash
# The Halvane450 part of scripts/demo.sh (run it as `scripts/demo.sh halvane`):
# calibrates with the black trap and the white tile, then measures reflectance
# with the specular component included and excluded, printing both rows.
# Arguments: build directory, port ("" for the simulator), bit rate, seed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1" port="$2" baud="$3" seed="$4"

echo "== Building the Halvane450 driver, the host program and the simulator in $build"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DDRIVERS_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! cmake --build "$build" --target Halvane450 instrument-host halvane-sim -j2 >"$build/demo-build.log" 2>&1; then
  tail -n 30 "$build/demo-build.log" >&2
  echo "demo.sh: the build failed (log: $build/demo-build.log)" >&2
  exit 1
fi

driver="$build/src/halvane/Halvane450.so"
host="$build/tools/instrument-host"
sim="$build/sim/halvane/halvane-sim"

# The driver keeps Vantrel.CAL in its working directory: use a fresh one.
work="$(mktemp -d "${TMPDIR:-/tmp}/halvane-demo.XXXXXX")"
sim_pid=""
cleanup() {
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

if [[ -z "$port" ]]; then
  echo "== Starting the simulated Halvane instrument"
  # The record: the simulator's line, its tile's values, reflectance with both
  # specular sets on the large aperture (not calibrated yet).
  "$sim" --seed "$seed" --write-settings Vantrel.CAL --baud "$baud" --condition RBN >sim.out &
  sim_pid=$!
  for _ in $(seq 100); do [[ -s sim.out ]] && break; sleep 0.05; done
  if [[ ! -s sim.out ]]; then echo "demo.sh: the simulator did not start" >&2; exit 1; fi
  echo "   serving on /dev/$(head -n1 sim.out); settings written to $work/Vantrel.CAL"
  echo "== Initialise, calibrate (black trap, white tile), measure both specular sets, fetch"
  printf 'ok\nok\nok\n' | "$host" "$driver" --calibrate --measure --info
else
  echo "== Measuring with the instrument on /dev/$port; answer the prompts below"
  echo "   (the first run shows the configuration sheet: choose the port and the white tile values)"
  "$host" "$driver" --calibrate --measure --info
fi
