#!/usr/bin/env bash
# Builds the Debian packages from a copy of the source tree, checks what each
# holds and that lintian finds no error, unpacks them into a scratch root and
# from there measures with every plug-in against its simulator, and builds a
# host project against the development files through pkg-config and CMake.
# Usage: debian_packages_test.sh SOURCE_DIR WORK_DIR      (exit 77: skipped)
set -euo pipefail
src=$1 work=$2
for tool in dpkg-buildpackage dh lintian help2man pkg-config; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$work"; mkdir -p "$work/src"
# The tree as committed, plus new files not yet committed; never a build tree.
(cd "$src" && git ls-files -z --cached --others --exclude-standard) |
  (cd "$src" && xargs -0 cp --parents -t "$work/src" 2>/dev/null) || true
[ -f "$work/src/debian/rules" ] || { echo "FAIL: the source copy has no debian/rules"; exit 1; }

cd "$work/src"
DEB_BUILD_OPTIONS="parallel=${JOBS:-2} nocheck" dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log"; echo "FAIL: dpkg-buildpackage"; exit 1; }
cd "$work"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
version=$(dpkg-parsechangelog -l src/debian/changelog -S Version)
fail=0

# What each package holds: its regular files and links, nothing else.
expect() {
  local package=$1; shift
  local deb="${package}_${version}_${arch}.deb"
  [ -f "$deb" ] || { echo "FAIL: $deb was not built"; fail=1; return; }
  local got want
  got=$(dpkg -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's#^\./#/#' | grep -v '^/usr/share/doc/' | sort)
  want=$(printf '%s\n' "$@" | sort)
  if [ "$got" != "$want" ]; then
    echo "FAIL: $deb holds:"; diff <(echo "$want") <(echo "$got") | sed 's/^/  /'; fail=1
  fi
}
expect instrument-drivers \
  /usr/lib/$triplet/instrument-drivers/TVK62_124.so \
  /usr/lib/$triplet/instrument-drivers/Halvane450.so \
  /usr/lib/$triplet/instrument-drivers/LumoVane3300.so \
  /usr/lib/$triplet/instrument-drivers/LumoVane3300A.so \
  /usr/bin/instrument-host \
  /usr/share/instrument-drivers/IlluminantObserver.dat \
  /etc/korvane/registry.ini \
  /usr/share/man/man1/instrument-host.1.gz
expect instrument-drivers-dev \
  /usr/include/instrument_driver.h \
  /usr/lib/$triplet/pkgconfig/instrument-drivers.pc \
  /usr/lib/$triplet/cmake/InstrumentDrivers/InstrumentDriversConfig.cmake \
  /usr/lib/$triplet/cmake/InstrumentDrivers/InstrumentDriversConfigVersion.cmake
expect instrument-drivers-sim \
  /usr/bin/tvk-sim /usr/bin/halvane-sim /usr/bin/lumovane-sim \
  /usr/share/man/man1/tvk-sim.1.gz /usr/share/man/man1/halvane-sim.1.gz \
  /usr/share/man/man1/lumovane-sim.1.gz

if ! lintian --fail-on error --tag-display-limit 0 ./*.deb >lintian.log 2>&1; then
  cat lintian.log; echo "FAIL: lintian reports errors"; fail=1
fi

root=$work/root
for deb in ./*.deb; do dpkg -x "$deb" "$root"; done
plugins=$root/usr/lib/$triplet/instrument-drivers
# The plug-ins carry their name and version in a note that strip keeps.
for p in TVK62_124 Halvane450 LumoVane3300 LumoVane3300A; do
  note=$(readelf -n "$plugins/$p.so" | tr -d '\n')
  case "$note" in
    *"{\"name\":\"$p\",\"version\":\"$version\",\"project\":\"instrument-drivers\"}"*) ;;
    *) echo "FAIL: $p.so has no version note: $note"; fail=1 ;;
  esac
done
[ "$("$root/usr/bin/instrument-host" --version)" = "instrument-host $version" ] ||
  { echo "FAIL: instrument-host --version"; fail=1; }

# The registry stand-in names the shipped table; here it points into the root.
grep -qx "Lumo-Vane 3300A=/usr/share/instrument-drivers/IlluminantObserver.dat" \
  "$root/etc/korvane/registry.ini" || { echo "FAIL: registry.ini"; fail=1; }
sed "s#=/usr/#=$root/usr/#" "$root/etc/korvane/registry.ini" >"$work/registry.ini"
export KORVANE_REGISTRY=$work/registry.ini

# One measurement per plug-in from the unpacked root against its simulator.
measure() {
  local plugin=$1 sim=$2 settings=$3; shift 3
  local dir=$work/run-$plugin
  mkdir -p "$dir"; cd "$dir"
  "$root/usr/bin/$sim" --write-settings "$settings" "$@" >sim.out 2>sim.err &
  local pid=$!
  for _ in $(seq 100); do [ -s sim.out ] && break; sleep 0.05; done
  if ! timeout 120 "$root/usr/bin/instrument-host" "$plugins/$plugin.so" --measure --info \
      --csv out.csv </dev/null >host.out 2>&1; then
    echo "FAIL: $plugin measurement:"; sed 's/^/  /' host.out; fail=1
  elif [ "$(grep -c , out.csv)" -lt 30 ]; then
    echo "FAIL: $plugin wrote no spectrum"; fail=1
  fi
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  cd "$work"
}
measure TVK62_124 tvk-sim TVK.CAL
measure Halvane450 halvane-sim Vantrel.CAL --condition RIN --calibrated
measure LumoVane3300 lumovane-sim "Lumo-Vane 3300.CAL" --calibrated --settings-specular I
measure LumoVane3300A lumovane-sim "Lumo-Vane 3300A.CAL" --model-letter A --calibrated \
  --settings-specular I

# A host project through pkg-config ...
export PKG_CONFIG_PATH=$root/usr/lib/$triplet/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root
# pkgconf puts the sysroot before the variable too.
[ "$(pkg-config --variable=plugindir instrument-drivers)" = "$root/usr/lib/$triplet/instrument-drivers" ] ||
  { echo "FAIL: pkg-config plugindir"; fail=1; }
# shellcheck disable=SC2046
cc -std=c11 -Wall -Werror $(pkg-config --cflags instrument-drivers) \
  "$src/tests/shell/package_consumer/consumer.c" -o consumer_pc || { echo "FAIL: pkg-config consumer"; fail=1; }
# ... and through find_package.
cmake -S "$src/tests/shell/package_consumer" -B consumer -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null &&
  cmake --build consumer >/dev/null || { echo "FAIL: find_package consumer"; fail=1; }
[ "$(cat consumer/plugin_dir.txt 2>/dev/null)" = "$root/usr/lib/$triplet/instrument-drivers" ] ||
  { echo "FAIL: find_package plug-in folder: $(cat consumer/plugin_dir.txt 2>/dev/null)"; fail=1; }

[ $fail = 0 ] && echo "packages built, checked and used: $(ls ./*.deb | tr '\n' ' ')"
exit $fail
