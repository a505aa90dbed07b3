# Shared part of the Wine end-to-end scripts (sourced): a private Wine prefix
# held under a lock, a scratch directory with the driver DLL, the Linux
# simulator on a pseudo-terminal mapped to COM5, the host under Xvfb with the
# auto-operator, and the checks.
#   wine_e2e_begin PREFIX DLL     (after `set -u`; exits 77 when SIM is missing, or
#                                 when host is a 32-bit program Wine cannot run here)
# Needs: native (Linux build tree), sim (simulator path), host (host exe).

wine_e2e_begin() {
  local prefix="$1" dll="$2"
  if [[ -z "$native" || ! -x "$sim" ]]; then
    echo "SKIPPED: needs the Linux $(basename "$sim"): configure with" \
         "-DDRIVERS_NATIVE_BUILD_DIR=<Linux build tree> and build it there first (have: '${native}')"
    exit 77
  fi
  # shellcheck source=../../scripts/wine32.sh
  source "$root/scripts/wine32.sh"
  local reason
  if pe_is_x86 "$host" && reason=$(wine32_unavailable); then
    echo "SKIPPED: $reason"
    exit 77
  fi
  export WINEDEBUG=-all
  # A private prefix: its COM5 link and its wineserver are this test's alone.
  export WINEPREFIX="$prefix"
  # One run at a time per prefix: runs from other build trees wait here.
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  work="$(mktemp -d "${TMPDIR:-/tmp}/$(basename "$sim")-wine-e2e.XXXXXX")"
  sim_pid=""
  trap wine_e2e_cleanup EXIT
  cp "$dll" "$work/"
  dll_name="$(basename "$dll")"
  cd "$work" || exit 1
  failures=0
}

stop_sim() {
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; fi
  sim_pid=""
}

wine_e2e_cleanup() {
  stop_sim
  wineserver -k 2>/dev/null
  rm -f "$WINEPREFIX/dosdevices/com5"
  rm -rf "$work"
}

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect_in() {  # expect_in FILE TEXT
  grep -qF -- "$2" "$1" || fail "'$2' not in $1: $(cat "$1")"
}

# start_sim SETTINGS_FILE ARGS...: the simulator writing the settings for COM5,
# and COM5 pointed at its pty.
start_sim() {
  local settings="$1"
  shift
  # Emptied here, not by the background job's redirection: the loop below
  # could otherwise read the previous simulator's port before the new job
  # has truncated the file.
  : >sim.out
  : >sim.err
  "$sim" --write-settings "$settings" --settings-port COM5 "$@" >sim.out 2>sim.err &
  sim_pid=$!
  local started=$SECONDS
  for _ in $(seq 600); do
    [[ -s sim.out ]] && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  local pty
  pty="$(head -n1 sim.out)"
  if [[ -z "$pty" ]]; then
    local status="still running"
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      wait "$sim_pid"
      status="exit status $?"
    fi
    echo "$(basename "$sim") did not start after $((SECONDS - started)) s ($status):" \
         "stdout '$(cat sim.out)', stderr '$(cat sim.err)'"
    exit 1
  fi
  # The links are made after the server is up: a starting wineserver rewrites them.
  wineserver -p 60 >/dev/null 2>&1
  mkdir -p "$WINEPREFIX/dosdevices"
  ln -sfn "/dev/$pty" "$WINEPREFIX/dosdevices/com5"
}

# run_host ANSWERS ARGS...: the host under Xvfb; output in host.out, answers log in answers.log.
# HOST_TIMEOUT (seconds, default 180) bounds one run; lower it when repeating
# a step many times to catch a rare hang.
run_host() {
  printf '%b' "$1" >answers.txt
  shift
  timeout "${HOST_TIMEOUT:-180}" "$root/tests/win32ui/run_with_xvfb.sh" wine "$host" "$dll_name" \
    --answers answers.txt --answers-log answers.log "$@" >host.out 2>&1
}

wine_e2e_end() {
  if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
