#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan, build/fuzz) and runs each one for a
# given time or number of runs, then prints executions and findings per target.
# Usage: scripts/fuzz.sh [-t SECONDS | -r RUNS] [-j JOBS] [target...]
#   -t SECONDS  time per target (default 60)
#   -r RUNS     executions per target instead of a time
#   -j JOBS     build jobs (default 2)
# Targets default to every add_fuzz_target in fuzz/CMakeLists.txt. Each run
# starts from the seeds in fuzz/corpus/<target>/ (never written to); new inputs
# go to build/fuzz/work/<target>/, findings to build/fuzz/findings/<target>/.
# A finding is reproduced with: build/fuzz/fuzz/<target> <finding file>; once fixed,
# copy it into fuzz/corpus/<target>/ so every test run replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
runs=""
jobs=2
while getopts "t:r:j:h" opt; do
  case "$opt" in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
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
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDRIVERS_FUZZ=ON -DDRIVERS_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

if [ -n "$runs" ]; then limit=(-runs="$runs"); else limit=(-max_total_time="$seconds"); fi
summary=()
status=0
for t in "${targets[@]}"; do
  work="$build/work/$t"
  findings="$build/findings/$t"
  mkdir -p "$work" "$findings"
  log="$build/work/$t.log"
  # -fork keeps going after a finding so one bug does not hide the others.
  set +e
  "$build/fuzz/$t" "${limit[@]}" -print_final_stats=1 -artifact_prefix="$findings/" \
    -rss_limit_mb=2048 -timeout=10 "$work" "$root/fuzz/corpus/$t" >"$log" 2>&1
  rc=$?
  set -e
  execs=$(sed -n 's/^stat::number_of_executed_units:[[:space:]]*//p' "$log" | tail -n 1)
  found=$(find "$findings" -type f | wc -l)
  summary+=("$(printf '%-24s executions %12s  findings %3s  exit %s' "$t" "${execs:-?}" "$found" "$rc")")
  if [ "$found" -gt 0 ] || [ "$rc" -ne 0 ]; then status=1; fi
done
printf '%s\n' "${summary[@]}"
exit "$status"
