#!/usr/bin/env bash
# Runs the whole suite: native Linux, Linux under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the Windows build under Wine.
# Usage: scripts/test.sh [linux] [asan] [win]   (default: all three)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavours=("$@")
[ ${#flavours[@]} -eq 0 ] && flavours=(linux asan win)
jobs=${JOBS:-$(nproc)}
# The Windows programs without windows share one prefix per tree; the tests with
# windows each take a prefix bound to their own display (run_with_xvfb.sh).
export DRIVERS_WINEPREFIX=${DRIVERS_WINEPREFIX:-$root/build/wineprefix}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

passed=0 failed=0 status=0
for f in "${flavours[@]}"; do
  echo "== $f: build"
  # The Windows end-to-end tests use the native simulator.
  if [ "$f" = win ] && [ ! -x "$root/build/linux/sim/tvk-sim" ]; then
    "$root/scripts/build.sh" linux || { status=1; failed=$((failed + 1)); continue; }
  fi
  if ! "$root/scripts/build.sh" "$f"; then
    echo "== $f: build FAILED"; status=1; failed=$((failed + 1)); continue
  fi
  echo "== $f: test"
  log="$root/build/$f/ctest-summary.log"
  ctest --test-dir "$root/build/$f" -j "$jobs" --output-on-failure --timeout 600 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$log" | tail -n 1)
  total=$(echo "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
  nfail=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
  if [ -n "$total" ]; then
    passed=$((passed + total - nfail)); failed=$((failed + nfail))
  fi
  [ "$rc" -ne 0 ] && status=1
done
command -v wineserver >/dev/null && WINEPREFIX=$DRIVERS_WINEPREFIX wineserver -k 2>/dev/null
echo "suite: $passed passed, $failed failed"
exit $status
