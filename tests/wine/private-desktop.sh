# shellcheck shell=bash
# A private Windows desktop under Wine, for the end-to-end suite. Source this file, then call
# desktop_start BUILD_DIR [DEPTH] and, on every way out, desktop_stop.
#
# What it sets up, all under BUILD_DIR/wine and nothing of the user's:
# - its own Xvfb on a free display (1024 x 768, 24 bits deep unless told);
# - its own WINEPREFIX, made once with wineboot and reused, 32- or 64-bit as the tree's programs
#   are; HOME points into the build tree too, so Wine links no folder of the user's;
# - WINEDEBUG=-all, no Mono or Gecko installer, no menu entries;
# - a persistent wineserver (wineserver -p) and one long-lived process with a window (the suite
#   driver in its "keep" role): Wine's clipboard lives in the wineserver and the desktop process,
#   and is lost when either goes.
# One desktop per prefix at a time: a lock file serialises users of the same build tree.

# shellcheck source=tools/lib/private-display.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/lib/private-display.sh"

desktop_root=""
desktop_xvfb_pid=""
desktop_lock_fd=""
desktop_started=""
desktop_depth=24

desktop_log() { echo "private-desktop: $*" >&2; }

# Windows path of a Linux path, through Wine's Z: drive (the whole Linux file system).
desktop_winpath() {
  local path
  path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}

desktop_start_xvfb() {
  : >"$desktop_root/xvfb.log"
  private_display_start "$desktop_root/xvfb.log" "1024x768x$desktop_depth" || return 1
  desktop_xvfb_pid=$private_display_pid
}

# Makes the prefix on first use. A prefix without the marker (an interrupted first run) is made anew.
desktop_make_prefix() {
  [ -f "$WINEPREFIX/.glimvar-ready" ] && return 0
  rm -rf "$WINEPREFIX"
  desktop_log "making the Wine prefix $WINEPREFIX (once)"
  local start=$SECONDS
  wineboot -i </dev/null >"$desktop_root/wineboot.log" 2>&1
  # Without a window manager on the private display a managed window's hiding waits two seconds
  # for the manager's answer; unmanaged windows close at once.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    </dev/null >>"$desktop_root/wineboot.log" 2>&1
  wineserver -w
  touch "$WINEPREFIX/.glimvar-ready"
  desktop_log "prefix ready in $((SECONDS - start)) s"
}

# desktop_start BUILD_DIR [DEPTH]: DEPTH is the private display's colour depth, 24 unless told.
desktop_start() {
  local build=$1
  desktop_depth=${2:-24}
  desktop_root=$(realpath -m "$build/wine")
  mkdir -p "$desktop_root/home"
  local prefix_name=prefix
  exec {desktop_lock_fd}>"$desktop_root/$prefix_name.lock"
  if ! flock -w 900 "$desktop_lock_fd"; then
    desktop_log "another run keeps $desktop_root/$prefix_name busy"
    return 1
  fi
  desktop_started=yes
  export WINEPREFIX="$desktop_root/$prefix_name"
  # A tree of 64-bit programs gets a 64-bit prefix, whose programs Wine's 64-bit loader runs.
  export WINEARCH=win32
  if x86_64-w64-mingw32-objdump -f "$build/tests/wine/glimvar_e2e.exe" | grep -q pei-x86-64; then
    export WINEARCH=win64
  fi
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export HOME="$desktop_root/home"
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR WINESERVER WINELOADER
  desktop_start_xvfb
  # A server left over from a run that was killed would hold the old display: end it first.
  wineserver -k 2>/dev/null || true
  desktop_make_prefix
  wineserver -p
  local ready="$desktop_root/keeper-ready"
  rm -f "$ready"
  wine "$build/tests/wine/glimvar_e2e.exe" keep "$(desktop_winpath "$ready")" \
    </dev/null >/dev/null 2>&1 &
  for _ in $(seq 600); do
    [ -f "$ready" ] && return 0
    sleep 0.1
  done
  desktop_log "the keeper process did not come up"
  return 1
}

desktop_stop() {
  [ -n "$desktop_started" ] || return 0
  desktop_started=""
  # Ends every process of the prefix, the keeper included, and the server itself.
  wineserver -k 2>/dev/null || true
  timeout 20 wineserver -w 2>/dev/null || true
  if [ -n "$desktop_xvfb_pid" ]; then
    private_display_stop "$desktop_xvfb_pid"
    desktop_xvfb_pid=""
  fi
  if [ -n "$desktop_lock_fd" ]; then
    exec {desktop_lock_fd}>&-
    desktop_lock_fd=""
  fi
}
