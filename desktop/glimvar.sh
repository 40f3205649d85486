#!/usr/bin/env bash
# glimvar: resizes the image on the X clipboard with glimvar.exe under Wine.
#
# Usage: glimvar [--out DIR] COMMAND
#
#   glimvar x600        width 600 pixels, height in proportion
#   glimvar y400        height 400 pixels, width in proportion
#   glimvar 37%         37 per cent of the original size
#   glimvar 800,600     as large as possible within 800 x 600
#   glimvar 250         a diagonal of 250 pixels
#
# A final + also shows the result full-screen (a key or a left click ends it); a final - only
# shows it and leaves the clipboard alone. The result stays on the clipboard as image/png and
# image/bmp until something else is copied. Problems are shown as message boxes on the desktop.
# --out DIR also writes the image before and after as DIR/before.png and DIR/after.png.
#
# Exit status: 0 when the result was published or shown, 1 after a report (or with no X display),
# 2 for this help, 3 when another glimvar was running and this one did nothing.
set -u
share='@SHARE@'

usage() {
  sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//'
}

out=""
if [ "${1-}" = --out ]; then
  [ $# -ge 2 ] || { usage >&2; exit 2; }
  out=$(realpath -m -- "$2")
  mkdir -p -- "$out" || exit 1
  shift 2
fi
case "${1-}" in
"") usage >&2; exit 2 ;;
--help | -h) usage; exit 2 ;;
esac

if [ -z "${DISPLAY:-}" ]; then
  echo "glimvar: no X display (DISPLAY is not set)" >&2
  exit 1
fi
if ! command -v wine >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1; then
  echo "glimvar: Wine is missing; install it again with tools/install" >&2
  exit 1
fi

# The display keeps the user's key when HOME points elsewhere for Wine.
if [ -z "${XAUTHORITY:-}" ] && [ -f "${HOME:-/nonexistent}/.Xauthority" ]; then
  export XAUTHORITY="$HOME/.Xauthority"
fi
# Wine in a prefix of its own, with a home of its own: nothing of the user's ~/.wine or home.
export WINEPREFIX="$share/prefix"
export WINEARCH='@WINEARCH@'
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME="$share/home"
unset WINESERVER WINELOADER

# Warm Wine: a server that stays a minute after its last process, and a keeper process that stays
# while runs keep coming (until 10 minutes after the last), so that Wine's desktop process, where
# its clipboard bridge lives, stays up between runs.
stamp="$share/last-run"
touch "$stamp"
wineserver -p60 </dev/null >/dev/null 2>&1
flock -n "$share/keeper.lock" wine "$share/glimvar-keeper.exe" "Z:${stamp//\//\\}" 600 \
  </dev/null >/dev/null 2>&1 &

# A command ending in "-" never publishes: nothing to wait for once it has ended.
command="$*"
command="${command%"${command##*[![:space:]]}"}"
show_only=""
[ "${command: -1}" = - ] && show_only=--show-only

exec "$share/glimvar-x11" run ${out:+--out "$out"} $show_only "$share/run.lock" \
  wine "$share/glimvar.exe" "$@"
