#!/usr/bin/env bash
# Runs the whole suite: native Linux, Linux under AddressSanitizer and
# UndefinedBehaviorSanitizer, a Release build with Debian's default flags, and
# the 64-bit and 32-bit Windows builds under
# Wine. The 32-bit build is always built and its export tables checked; its
# programs run only where Wine can run 32-bit Windows programs
# (scripts/wine32.sh), else CTest reports them skipped.
# Usage: scripts/test.sh [linux] [asan] [release] [win] [win-x86]   (default: all five)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavours=("$@")
[ ${#flavours[@]} -eq 0 ] && flavours=(linux asan release win win-x86)
jobs=${JOBS:-$(nproc)}
# The Windows programs without windows share one prefix per tree; the tests with
# windows each take a prefix bound to their own display (run_with_xvfb.sh).
export DRIVERS_WINEPREFIX=${DRIVERS_WINEPREFIX:-$root/build/wineprefix}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

passed=0 failed=0 skipped=0 status=0
for f in "${flavours[@]}"; do
  echo "== $f: build"
  # The Windows end-to-end tests use the native simulator.
  if [[ "$f" == win* ]]; then
    for sim in tvk halvane lumovane; do
      if [ ! -x "$root/build/linux/sim/$sim/$sim-sim" ]; then
        "$root/scripts/build.sh" linux || { status=1; failed=$((failed + 1)); continue 2; }
        break
      fi
    done
  fi
  if ! "$root/scripts/build.sh" "$f"; then
    echo "== $f: build FAILED"; status=1; failed=$((failed + 1)); continue
  fi
  echo "== $f: test"
  if [ "$f" = win-x86 ] && [ -z "${DRIVERS_WINE32:-}" ]; then
    # Asked once for the whole run; the wrappers read the answer.
    if DRIVERS_WINE32=$("$root/scripts/wine32.sh"); then
      DRIVERS_WINE32=yes
    else
      echo "== $f: tests that run Windows programs are skipped: $DRIVERS_WINE32"
    fi
    export DRIVERS_WINE32
  fi
  log="$root/build/$f/ctest-summary.log"
  ctest --test-dir "$root/build/$f" -j "$jobs" --output-on-failure --timeout 600 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$log" | tail -n 1)
  total=$(echo "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
  nfail=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
  # CTest counts a skipped test among the passed ones, a disabled one nowhere.
  nskip=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$log")
  ndisabled=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Disabled\)$' "$log")
  if [ -n "$total" ]; then
    passed=$((passed + total - nfail - nskip)); failed=$((failed + nfail))
    skipped=$((skipped + nskip + ndisabled))
  fi
  [ "$rc" -ne 0 ] && status=1
done
command -v wineserver >/dev/null && WINEPREFIX=$DRIVERS_WINEPREFIX wineserver -k 2>/dev/null
echo "suite: $passed passed, $skipped skipped, $failed failed"
exit $status
