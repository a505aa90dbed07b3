#!/usr/bin/env bash
# The README's C example for host developers compiles against the public header.
# Usage: readme_example.sh README INCLUDE_DIR WORK_DIR
set -euo pipefail
mkdir -p "$3"
awk '/^```c$/ {on = 1; next} /^```$/ {on = 0} on' "$1" >"$3/example.c"
[ -s "$3/example.c" ] || { echo "no C example in $1"; exit 1; }
cc -std=c11 -Wall -Wextra -Werror -I"$2" -c "$3/example.c" -o "$3/example.o"
echo "README example compiles"
