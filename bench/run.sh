#!/usr/bin/env bash
# Builds the benchmarks in release mode and prints the figures of one run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${BENCH_BUILD_DIR:-$root/build/bench-linux}")"
cmake -S "$root" -B "$build" -G Ninja -DDRIVERS_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRIVERS_BENCH=ON \
  -DDRIVERS_TESTS=OFF >/dev/null
cmake --build "$build" --target tvk_cycle_bench tvk_poll_bench lumovane_cycle_bench lumovane_poll_bench \
  halvane_cycle_bench halvane_poll_bench -j2 >/dev/null

echo "== TVK62_124: Instrument_Measure + Instrument_GetReflectances against tvk-sim --pace"
echo "   ratio = cycle wall time / (all bytes both ways x 10 / bit rate + stated processing time)"
echo "   targets: ratio <= 1.02, cpu share < 2%"
"$build/bench/tvk/tvk_cycle_bench" --cycles "${CYCLES:-5}" --processing-ms 20 9600 115200
echo
echo "== TVK62_124: Instrument_IsDataAvailable with a spectrum waiting (target < 100 ns/call)"
"$build/bench/tvk/tvk_poll_bench" --benchmark_min_time=0.2
echo
echo "== LumoVane (A variant): Measure with specular \"both\" against lumovane-sim --pace"
echo "   ratio = cycle wall time / (all bytes both ways x 10 / bit rate + stated processing time)"
echo "   targets: ratio <= 1.01 (9600) / 1.02 (115200); cpu share < 2% at 9600, and at 115200"
echo "   within 1.5 x the cpu share of a minimal blocking read loop doing the same exchanges"
"$build/bench/lumovane/lumovane_cycle_bench" --cycles "${CYCLES:-5}" --processing-ms 20 9600 115200
echo
echo "== LumoVane: Instrument_IsDataAvailable with a spectrum waiting (target < 100 ns/call)"
"$build/bench/lumovane/lumovane_poll_bench" --benchmark_min_time=0.2
echo
echo "== Halvane450: Instrument_Measure (specular both) + Instrument_GetReflectances against halvane-sim --pace"
echo "   ratio = cycle wall time / (all bytes both ways x 10 / bit rate + stated processing time)"
echo "   targets: ratio <= 1.01 at 9600 and <= 1.02 at 115200, cpu share < 2% at 9600"
"$build/bench/halvane/halvane_cycle_bench" --cycles "${CYCLES:-5}" --processing-ms 20 9600 115200
echo
echo "== Halvane450: Instrument_IsDataAvailable with a spectrum waiting (target < 100 ns/call)"
"$build/bench/halvane/halvane_poll_bench" --benchmark_min_time=0.2
echo
echo "== Wire trace on: the TVK and Halvane cycles again with INSTRUMENT_TRACE set"
echo "   target: each ratio within 1 % of the same cycle's ratio above (trace off)"
rm -f "$build/trace.log" "$build/trace.log.old"
INSTRUMENT_TRACE="$build/trace.log" "$build/bench/tvk/tvk_cycle_bench" --cycles "${CYCLES:-5}" \
  --processing-ms 20 9600 115200
INSTRUMENT_TRACE="$build/trace.log" "$build/bench/halvane/halvane_cycle_bench" --cycles "${CYCLES:-5}" \
  --processing-ms 20 9600 115200
echo "   trace written: $(wc -l <"$build/trace.log") lines"
