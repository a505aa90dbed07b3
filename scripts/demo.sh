#!/usr/bin/env bash
# Demo of the TVK62_124 driver: initialise, calibrate, measure and fetch a
# spectrum through the plug-in's exports, against the simulated instrument on
# a pseudo-terminal, or against a real instrument with --port NAME.
#
#   scripts/demo.sh                      simulated instrument, answers scripted
#   scripts/demo.sh --port ttyUSB0       real instrument; answer the prompts here
#   scripts/demo.sh halvane              the Halvane450 driver: black and white
#                                        calibration, reflectance with both specular sets
#   options: --baud N (default 9600), --seed N, --build DIR
#   scripts/demo.sh lumovane [options]   the LumoVane3300 driver instead
set -euo pipefail

if [[ "${1:-}" == "lumovane" ]]; then
  shift
  exec "$(dirname "${BASH_SOURCE[0]}")/demo-lumovane.sh" "$@"
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DEMO_BUILD_DIR:-$root/build/linux}"
port=""
baud=9600
seed=7

driver_name=tvk
while [[ $# -gt 0 ]]; do
  case "$1" in
    tvk|halvane) driver_name="$1"; shift ;;
    --port) port="${2:?--port needs a name such as ttyUSB0}"; shift 2 ;;
    --baud) baud="${2:?--baud needs a bit rate}"; baud_given="$baud"; shift 2 ;;
    --seed) seed="${2:?--seed needs a number}"; shift 2 ;;
    --build) build="${2:?--build needs a directory}"; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "demo.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

build="$(realpath -m "$build")"
if [[ "$driver_name" == halvane ]]; then
  exec "$root/scripts/demo_halvane.sh" "$build" "$port" "${baud_given:-19200}" "$seed"
fi
echo "== Building the driver, the host program and the simulator in $build"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  # The Linux flavour, configured as scripts/build.sh does; only the demo's targets are built.
  cmake -S "$root" -B "$build" -G Ninja -DDRIVERS_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! cmake --build "$build" --target TVK62_124 instrument-host tvk-sim -j2 >"$build/demo-build.log" 2>&1; then
  tail -n 30 "$build/demo-build.log" >&2
  echo "demo.sh: the build failed (log: $build/demo-build.log)" >&2
  exit 1
fi

driver="$build/src/tvk/TVK62_124.so"
host="$build/tools/instrument-host"
sim="$build/sim/tvk/tvk-sim"

# The driver keeps TVK.CAL in its working directory: use a fresh one.
work="$(mktemp -d "${TMPDIR:-/tmp}/tvk-demo.XXXXXX")"
sim_pid=""
cleanup() {
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# TVK.CAL (156 bytes): port name (10 UTF-16 units), baud (int32), parity 'N',
# data '8', stop "1", padding, serial number (50 units), intervals 15 and 5, zeros.
write_settings() {
  local name="$1" rate="$2" file="$3" i hex
  {
    for ((i = 0; i < 10; i++)); do
      if ((i < ${#name})); then printf "%s\\x00" "${name:i:1}"; else printf '\x00\x00'; fi
    done
    hex=$(printf '%08x' "$rate")
    printf "\\x${hex:6:2}\\x${hex:4:2}\\x${hex:2:2}\\x${hex:0:2}"
    printf 'N81\x00\x00\x00\x00\x00'
    head -c 100 /dev/zero
    printf '\x0f\x00\x00\x00\x05\x00\x00\x00'
    head -c 16 /dev/zero
  } >"$file"
}

cd "$work"
if [[ -z "$port" ]]; then
  echo "== Starting the simulated TVK instrument"
  "$sim" --seed "$seed" --write-settings TVK.CAL --baud "$baud" >sim.out &
  sim_pid=$!
  for _ in $(seq 100); do [[ -s sim.out ]] && break; sleep 0.05; done
  if [[ ! -s sim.out ]]; then echo "demo.sh: the simulator did not start" >&2; exit 1; fi
  echo "   serving on /dev/$(head -n1 sim.out); settings written to $work/TVK.CAL"
  echo "== Initialise, calibrate (the operator presses OK), measure, fetch"
  printf 'ok\nok\nok\nok\n' | "$host" "$driver" --calibrate --measure --info
else
  if ((${#port} > 9)); then echo "demo.sh: port names have at most 9 characters" >&2; exit 2; fi
  write_settings "$port" "$baud" TVK.CAL
  echo "== Measuring with the instrument on /dev/$port at $baud bit/s; answer the prompts below"
  "$host" "$driver" --calibrate --measure --info
fi
