#!/usr/bin/env bash
# Unpacks the Windows bundle of one bitness, checks its file list and
# SHA256SUMS, reads each DLL's version resource, and loads every DLL with the
# bundle's instrument-host.exe under Wine.
# Usage: windows_bundle_test.sh ZIP VERSION WINE_RUN WORK_DIR   (exit 77: skipped)
set -euo pipefail
zip=$1 version=$2 wine_run=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"; mkdir -p "$work"; cd "$work"
unzip -q "$zip"
name=$(basename "$zip" .zip)
cd "$name"
fail=0
want="Halvane450.dll
IlluminantObserver.dat
LumoVane3300.dll
LumoVane3300A.dll
README-host-vendors.txt
SHA256SUMS
TVK62_124.dll
instrument-host.exe
instrument_driver.h"
got=$(LC_ALL=C ls | LC_ALL=C sort)
[ "$got" = "$(echo "$want" | LC_ALL=C sort)" ] || { echo "FAIL: the bundle holds: $got"; fail=1; }
sha256sum --quiet -c SHA256SUMS || { echo "FAIL: SHA256SUMS"; fail=1; }
[ "$(grep -c . SHA256SUMS)" = 8 ] || { echo "FAIL: SHA256SUMS does not list the other eight files"; fail=1; }
for dll in TVK62_124 Halvane450 LumoVane3300 LumoVane3300A; do
  python3 "$here/check_version_resource.py" "$dll.dll" "$dll" "$version" || fail=1
done
# Loading runs Windows code: skipped as a whole where Wine cannot run it.
set +e
for dll in TVK62_124 Halvane450 LumoVane3300 LumoVane3300A; do
  out=$("$wine_run" ./instrument-host.exe "$dll.dll" --load-only 2>&1)
  rc=$?
  [ $rc = 77 ] && { echo "$out"; exit 77; }
  out=${out//$'\r'/}
  if [ $rc != 0 ] || [ "$out" != "$dll.dll: loaded; all thirteen functions found" ]; then
    echo "FAIL: $dll.dll under Wine (exit $rc): $out"; fail=1
  fi
done
[ $fail = 0 ] && echo "bundle $name checked"
exit $fail
