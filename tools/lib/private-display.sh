# shellcheck shell=bash
# A private Xvfb display, for the scripts and tests that must never touch the user's own: Xvfb
# picks a free display number itself and says it once it listens. Source this file, then:
#
#   private_display_start LOG SCREEN [XVFB_OPTION...]
#       starts Xvfb with the one screen SCREEN (WIDTHxHEIGHTxDEPTH) and the options given, its
#       output appended to LOG, and waits (ten seconds at most) until it listens; then DISPLAY
#       names it, XAUTHORITY and WAYLAND_DISPLAY are unset and private_display_pid is its process.
#       Returns 1, with LOG on stderr, when it does not come up.
#   private_display_stop [PID]
#       ends that Xvfb (the last one started unless told) and waits for it.

private_display_pid=""

private_display_start() {
  local log=$1 screen=$2 number_file number="" pid
  shift 2
  number_file="$log.display"
  rm -f "$number_file"
  # -displayfd: the server picks a free display number and writes it to descriptor 7 once it
  # listens, so nothing races another server for a number.
  Xvfb -displayfd 7 -screen 0 "$screen" -nolisten tcp -noreset "$@" 7>"$number_file" </dev/null \
    >>"$log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    number=$(tr -dc '0-9' <"$number_file" 2>/dev/null || true)
    [ -n "$number" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$number_file"
  if [ -z "$number" ]; then
    echo "private display: Xvfb did not start:" >&2
    cat "$log" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 1
  fi
  private_display_pid=$pid
  export DISPLAY=":$number"
  unset XAUTHORITY WAYLAND_DISPLAY
}

private_display_stop() {
  local pid=${1:-$private_display_pid}
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$pid" = "$private_display_pid" ] && private_display_pid=""
  return 0
}
