#!/usr/bin/env bash
# Whether this machine can run 32-bit Windows programs under Wine. Wine's
# 32-bit part (wine32:i386) needs a kernel that executes 32-bit x86 programs;
# on a kernel without that, installing it breaks the 64-bit Wine as well.
#
# Sourced by the scripts that run Windows programs:
#   x86_exec_probe           succeeds when the kernel runs a 32-bit x86 program
#   pe_is_x86 FILE           succeeds when FILE is a 32-bit x86 Windows program
#   wine32_unavailable       succeeds (printing why) when Wine cannot run one;
#                            the answer is taken from DRIVERS_WINE32 when set
#                            ("yes" or the reason), else probed
# As a command: `scripts/wine32.sh` prints "yes" or the reason (exit 0 / 1).

# A static 32-bit x86 Linux program of 96 bytes that only exits with 42: an ELF
# header, one loadable segment, and mov eax,1 / mov ebx,42 / int 0x80.
x86_exec_probe() {
  local dir status
  dir=$(mktemp -d "${TMPDIR:-/tmp}/x86-probe.XXXXXX") || return 1
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$dir/probe"
  printf '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' >>"$dir/probe"
  printf '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00' >>"$dir/probe"
  printf '\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08' >>"$dir/probe"
  printf '\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00' >>"$dir/probe"
  printf '\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >>"$dir/probe"
  chmod +x "$dir/probe"
  "$dir/probe" 2>/dev/null
  status=$?
  rm -rf "$dir"
  [ "$status" -eq 42 ]
}

# The machine field of the PE header: 0x014c is x86.
pe_is_x86() {
  local file=$1 offset machine
  [ -f "$file" ] || return 1
  [ "$(head -c 2 "$file" 2>/dev/null)" = MZ ] || return 1
  offset=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
  [ -n "$offset" ] || return 1
  machine=$(od -An -tx2 -j$((offset + 4)) -N2 "$file" | tr -d ' ')
  [ "$machine" = 014c ]
}

# Prints why Wine cannot run 32-bit Windows programs here and succeeds, or
# fails quietly when it can: the kernel must run a 32-bit x86 program, and
# Wine a 32-bit Windows program (built on the spot) to its exit code.
wine32_probe() {
  if ! x86_exec_probe; then
    echo "this machine's kernel cannot execute 32-bit x86 programs (no IA-32 emulation), so 32-bit Wine cannot run here"
    return 0
  fi
  if ! command -v i686-w64-mingw32-gcc-posix >/dev/null 2>&1; then
    echo "i686-w64-mingw32-gcc-posix is missing (scripts/setup.sh installs it)"
    return 0
  fi
  local dir status
  dir=$(mktemp -d "${TMPDIR:-/tmp}/wine32-probe.XXXXXX") || return 0
  printf 'int main(void) { return 42; }\n' >"$dir/probe.c"
  if ! i686-w64-mingw32-gcc-posix -o "$dir/probe.exe" "$dir/probe.c" 2>/dev/null; then
    rm -rf "$dir"
    echo "i686-w64-mingw32-gcc-posix cannot build a program"
    return 0
  fi
  WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-${DRIVERS_WINEPREFIX:-$HOME/.wine-drivers}} \
    timeout 300 wine "$dir/probe.exe" >/dev/null 2>&1
  status=$?
  rm -rf "$dir"
  if [ "$status" -ne 42 ]; then
    echo "Wine cannot run 32-bit Windows programs (wine32:i386 missing? scripts/setup.sh installs it where the kernel allows)"
    return 0
  fi
  return 1
}

wine32_unavailable() {
  case "${DRIVERS_WINE32:-}" in
    yes) return 1 ;;
    "") wine32_probe ;;
    *) echo "$DRIVERS_WINE32" ;;
  esac
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  if reason=$(wine32_unavailable); then
    echo "$reason"
    exit 1
  fi
  echo yes
fi
