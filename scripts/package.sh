#!/usr/bin/env bash
# Makes what people install: the Debian packages (in dist/debian/) and the
# Windows bundles (Release builds without the undefined-behaviour trap), one
# zip per bitness (dist/instrument-drivers-VERSION-
# windows-x64.zip and -x86.zip: the four DLLs, instrument-host.exe, the
# public header, the illuminant/observer table, a README for host vendors
# and SHA256SUMS).
# Usage: scripts/package.sh [deb] [win] [win-x86]     (default: all three)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(deb win win-x86)
for t in "${targets[@]}"; do
  case "$t" in
    deb)
      # dpkg-buildpackage writes beside the source tree: build from a copy.
      work=$(mktemp -d)
      trap 'rm -rf "$work"' EXIT
      mkdir "$work/src"
      (cd "$root" && git ls-files -z --cached --others --exclude-standard) |
        (cd "$root" && xargs -0 cp --parents -t "$work/src")
      (cd "$work/src" && DEB_BUILD_OPTIONS="parallel=$(nproc) nocheck" dpkg-buildpackage -b -us -uc)
      mkdir -p "$root/dist/debian"
      cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$root/dist/debian/"
      echo "packages in dist/debian:"; ls "$root/dist/debian"
      ;;
    win | win-x86)
      # The test flavours build the same bundle with the undefined-behaviour
      # trap; what ships is built without it.
      "$root/scripts/build.sh" "$t-ship"
      zip=$(ls "$root"/dist/ship/instrument-drivers-*-windows-"$([ "$t" = win ] && echo x64 || echo x86)".zip)
      cp "$zip" "$root/dist/"
      echo "bundle: dist/$(basename "$zip")"
      ;;
    *) echo "unknown target: $t" >&2; exit 2 ;;
  esac
done
