#!/usr/bin/env bash
# Demo of the LumoVane3300 driver (run as `scripts/demo.sh lumovane`):
# initialise, calibrate, measure with the specular component "both" and fetch
# both rows through the plug-in's exports, against the simulated base-model
# instrument on a pseudo-terminal. The operator's part is scripted here: every
# box gets its default button, and when the driver asks for the specular port
# to be moved, the simulator's port is moved first (SIGUSR1).
#
#   options: --baud N (default 9600), --seed N, --build DIR
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DEMO_BUILD_DIR:-$root/build/linux}"
baud=9600
seed=7

while [[ $# -gt 0 ]]; do
  case "$1" in
    --baud) baud="${2:?--baud needs a bit rate}"; shift 2 ;;
    --seed) seed="${2:?--seed needs a number}"; shift 2 ;;
    --build) build="${2:?--build needs a directory}"; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) echo "demo.sh lumovane: unknown option $1" >&2; exit 2 ;;
  esac
done

build="$(realpath -m "$build")"
echo "== Building the driver, the host program and the simulator in $build"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DDRIVERS_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! cmake --build "$build" --target LumoVane3300 instrument-host lumovane-sim -j2 \
    >"$build/demo-build.log" 2>&1; then
  tail -n 30 "$build/demo-build.log" >&2
  echo "demo.sh: the build failed (log: $build/demo-build.log)" >&2
  exit 1
fi

driver="$build/src/lumovane/LumoVane3300.so"
host="$build/tools/instrument-host"
sim="$build/sim/lumovane/lumovane-sim"

# The driver keeps "Lumo-Vane 3300.CAL" in its working directory: use a fresh one.
work="$(mktemp -d "${TMPDIR:-/tmp}/lumovane-demo.XXXXXX")"
sim_pid=""
cleanup() {
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

echo "== Starting the simulated Lumo-Vane 3300"
"$sim" --seed "$seed" --write-settings "Lumo-Vane 3300.CAL" --baud "$baud" \
  --settings-specular B >sim.out &
sim_pid=$!
for _ in $(seq 100); do [[ -s sim.out ]] && break; sleep 0.05; done
if [[ ! -s sim.out ]]; then echo "demo.sh: the simulator did not start" >&2; exit 1; fi
echo "   serving on /dev/$(head -n1 sim.out); settings (specular \"both\") in $work"
echo "== Initialise, calibrate, measure both specular rows, fetch"

# The operator: each box text follows its "*** caption ***" line; the answers
# go through a FIFO held open here, so the driver never sees its input end.
mkfifo answers
exec 3<>answers
"$host" "$driver" --calibrate --measure --info <answers 2>&1 | {
  box_text=0
  while IFS= read -r line; do
    printf '%s\n' "$line"
    if ((box_text)); then
      box_text=0
      if [[ "$line" == *"manually position port"* ]]; then
        echo "   (the operator moves the specular port)"
        kill -USR1 "$sim_pid"
        sleep 0.1
      fi
      printf '\n' >&3
    fi
    if [[ "$line" == "*** "*" ***" ]]; then box_text=1; fi
  done
}
exec 3>&-
