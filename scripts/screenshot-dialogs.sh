#!/usr/bin/env bash
# Screenshots of the shared dialogs as Wine draws them: runs the (already
# built) Windows dialog_gallery on a virtual display and saves one PNG per
# dialog, cut to the window.
#   scripts/screenshot-dialogs.sh [BUILD_DIR] [OUT_DIR] [exhibit...]
# BUILD_DIR: the mingw build with the dialog_gallery target built (default
# build/win32ui-win); OUT_DIR: default BUILD_DIR/screenshots; exhibits: all
# by default (sheet-1003 sheet-9001 prompt-1011 prompt-9004 box-error scroll-bar
# focus-check typed-combo progress file-open).
# Needs Xvfb, Wine and ImageMagick (import, convert).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/win32ui-win}" && pwd)
out=${2:-$build/screenshots}
shift $(( $# > 2 ? 2 : $# ))
gallery="$build/tools/dialog_gallery.exe"
[ -f "$gallery" ] || { echo "no $gallery: build the dialog_gallery target first" >&2; exit 1; }
command -v import >/dev/null || { echo "import missing (apt-get install imagemagick)" >&2; exit 1; }
# ImageMagick's convert, beside its import (not another program of that name earlier on PATH).
convert="$(dirname "$(command -v import)")/convert"
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The photographer: waits for each "<name>.ready", shoots, answers "<name>.taken".
shoot() {
  local deadline=$((SECONDS + 120))
  while [ $SECONDS -lt $deadline ]; do
    for ready in "$work"/*.ready; do
      [ -e "$ready" ] || continue
      name=$(basename "$ready" .ready)
      import -display "$DISPLAY" -window root "$work/$name-full.png"
      # Trim the empty desktop around the window.
      "$convert" "$work/$name-full.png" -trim +repage "$out/$name.png"
      rm -f "$ready" "$work/$name-full.png"
      touch "$work/$name.taken"
      echo "$out/$name.png"
    done
    [ -e "$work/done" ] && return 0
    sleep 0.1
  done
}

run() {
  shoot &
  local shooter=$!
  local rc=0
  (cd "$work" && "$here/scripts/wine-run.sh" "$gallery" "$@" >"$work/gallery.log" 2>&1) || rc=$?
  touch "$work/done"
  wait "$shooter" || true
  cat "$work/gallery.log"
  return $rc
}
export -f shoot run
export here gallery out work convert
"$here/tests/win32ui/run_with_xvfb.sh" bash -c 'run "$@"' run "$@"
