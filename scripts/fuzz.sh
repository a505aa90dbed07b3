#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan, build/fuzz) and runs each one for a
# given time or number of runs, then prints executions and findings per target.
# Usage: scripts/fuzz.sh [-t SECONDS] [-r RUNS] [-j JOBS] [-p PARALLEL] [target...]
#   -t SECONDS  time per target (default 60 when no -r is given)
#   -r RUNS     executions per target; with -t too, whichever comes first
#   -j JOBS     build jobs (default 2)
#   -p PARALLEL targets fuzzed at the same time (default 1)
# Targets default to every add_fuzz_target in fuzz/CMakeLists.txt. Each run
# starts from the seeds in fuzz/corpus/<target>/ (never written to); new inputs
# go to build/fuzz/work/<target>/, findings to build/fuzz/findings/<target>/.
# A finding is reproduced with: build/fuzz/fuzz/<target> <finding file>; once fixed,
# copy it into fuzz/corpus/<target>/ so every test run replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=""
runs=""
jobs=2
parallel=1
while getopts "t:r:j:p:h" opt; do
  case "$opt" in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    p) parallel=$OPTARG ;;
    *) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(sed -n 's/^[[:space:]]*add_fuzz_target(\([a-z0-9_]*\).*/\1/p' \
    "$root/fuzz/CMakeLists.txt")
fi
# Targets the CMake configuration does not build on this platform are skipped below.
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DDRIVERS_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDRIVERS_FUZZ=ON -DDRIVERS_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

[ -z "$runs" ] && [ -z "$seconds" ] && seconds=60
limit=()
[ -n "$runs" ] && limit+=(-runs="$runs")
[ -n "$seconds" ] && limit+=(-max_total_time="$seconds")

# One target: its line of the summary goes to work/<target>.summary.
fuzz_one() {
  local t=$1 work="$build/work/$1" findings="$build/findings/$1" log="$build/work/$1.log" rc
  mkdir -p "$work" "$findings"
  rm -f "$build/work/$t.summary"
  set +e
  "$build/fuzz/$t" "${limit[@]}" -print_final_stats=1 -artifact_prefix="$findings/" \
    -rss_limit_mb=2048 -timeout=10 "$work" "$root/fuzz/corpus/$t" >"$log" 2>&1
  rc=$?
  set -e
  local execs found
  execs=$(sed -n 's/^stat::number_of_executed_units:[[:space:]]*//p' "$log" | tail -n 1)
  found=$(find "$findings" -type f | wc -l)
  printf '%-24s executions %12s  findings %3s  exit %s\n' "$t" "${execs:-?}" "$found" "$rc" \
    >"$build/work/$t.summary"
}

running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then wait -n || true; running=$((running - 1)); fi
  fuzz_one "$t" &
  running=$((running + 1))
done
wait
status=0
for t in "${targets[@]}"; do
  line=$(cat "$build/work/$t.summary" 2>/dev/null || echo "$t: no result")
  echo "$line"
  case "$line" in *"findings   0  exit 0") ;; *) status=1 ;; esac
done
exit "$status"
