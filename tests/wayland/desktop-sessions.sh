# Headless Wayland desktops with XWayland for the Wayland tests and the Wayland benchmark: sway,
# KDE's KWin and GNOME's mutter, each started as its user's session would be. Sourced by bash:
#
#   desktop_sessions_begin PREFIX   the sessions' user and their folder (/tmp/PREFIX.XXXXXX);
#                                   sets $session_user and $private (with bin/, files/ readable
#                                   by that user and out/ its own)
#   start_desktop sway|kwin|mutter LOG
#                                   a new session; sets $desktop, $runtime (its XDG_RUNTIME_DIR)
#                                   and $session_env (the environment its key bindings give
#                                   the commands they start); $session_env is empty when it did
#                                   not start
#   in_session COMMAND...           runs COMMAND as the session's user in that environment
#   end_session                     ends the session and everything it started
#   desktop_sessions_end            ends the session and removes $private
#
# The compositors refuse to run as root or need a user's session: run as root (as CI does), the
# sessions run as the system user glimvar-test, made when missing; otherwise as the calling user.
# Each desktop lives in a folder of its own (its XDG_RUNTIME_DIR, mode 0700, and HOME) on its own
# Wayland socket and X display, KWin and mutter in a D-Bus session of their own; everything a
# session started is found by its XDG_RUNTIME_DIR. KWin's binary carries a file capability a
# container refuses to exec: a copy of it runs.

# as_session_user COMMAND...: runs COMMAND as the sessions' user, from the root folder, with an
# empty environment.
as_session_user() {
  if [ "$(id -u)" = 0 ]; then
    (cd / && exec setpriv --reuid="$session_user" --regid="$session_user" --init-groups \
      env -i "$@")
  else
    (cd / && exec env -i "$@")
  fi
}

desktop_sessions_begin() {
  session_user=$(id -un)
  if [ "$(id -u)" = 0 ]; then
    session_user=glimvar-test
    getent passwd "$session_user" >/dev/null ||
      useradd --system --user-group --no-create-home --home-dir /nonexistent \
        --shell /usr/sbin/nologin "$session_user"
  fi
  # XWayland's socket folder, as an X server's start makes it, for a machine that never ran one.
  if [ "$(id -u)" = 0 ] && [ ! -d /tmp/.X11-unix ]; then
    mkdir -m 1777 /tmp/.X11-unix
  fi
  private=$(mktemp -d "/tmp/$1.XXXXXX")
  chmod 711 "$private"
  mkdir -m 755 "$private/bin" "$private/files"
  mkdir -m 700 "$private/out"
  chown "$session_user:" "$private/out"
  install -m 755 /usr/bin/kwin_wayland "$private/bin"
  # What each session runs first: it tells its environment, then waits to be ended.
  cat >"$private/bin/session" <<'SESSION'
#!/bin/sh
env -0 >"$XDG_RUNTIME_DIR/env.new" && mv "$XDG_RUNTIME_DIR/env.new" "$XDG_RUNTIME_DIR/env.0"
exec sleep 900
SESSION
  chmod 755 "$private/bin/session"
  compositor_pid=""
}

# The processes of every session of $private: those whose XDG_RUNTIME_DIR is one of its folders.
session_pids() {
  local proc
  for proc in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$proc/environ" | grep -q "^XDG_RUNTIME_DIR=$private/" &&
      echo "${proc#/proc/}"
  done
  return 0
}

start_desktop() {
  desktop=$1
  local log=$2 base="$private/$1" home
  runtime="$base/run"
  home="$base/home"
  rm -rf "$base"
  mkdir -m 711 "$base"
  mkdir -m 700 "$runtime" "$home"
  chown "$session_user:" "$runtime" "$home"
  local base_env=(HOME="$home" XDG_RUNTIME_DIR="$runtime" PATH=/usr/bin:/bin)
  case "$desktop" in
  sway)
    printf 'xwayland force\nexec %s\n' "$private/bin/session" >"$base/sway.conf"
    chmod 644 "$base/sway.conf"
    as_session_user "${base_env[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
      WLR_RENDERER=pixman sway -c "$base/sway.conf" </dev/null >"$log" 2>&1 &
    ;;
  kwin)
    as_session_user "${base_env[@]}" dbus-run-session -- "$private/bin/kwin_wayland" --virtual \
      --xwayland --socket glimvar-kwin --exit-with-session "$private/bin/session" \
      </dev/null >"$log" 2>&1 &
    ;;
  mutter)
    as_session_user "${base_env[@]}" dbus-run-session -- mutter --wayland --headless \
      --virtual-monitor 1280x800 --wayland-display glimvar-mutter -- "$private/bin/session" \
      </dev/null >"$log" 2>&1 &
    ;;
  esac
  compositor_pid=$!
  for _ in $(seq 150); do
    [ -f "$runtime/env.0" ] && break
    sleep 0.1
  done
  session_env=()
  [ -f "$runtime/env.0" ] && mapfile -d '' -t session_env <"$runtime/env.0"
  # XWayland answers before anything is run on it (mutter starts it on the first client).
  for _ in $(seq 100); do
    [ ${#session_env[@]} -gt 0 ] || break
    in_session xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
}

in_session() { as_session_user "${session_env[@]}" "$@"; }
session_var() { printf '%s\n' "${session_env[@]}" | sed -n "s/^$1=//p" | head -1; }

end_session() {
  local left pid
  if [ -n "$compositor_pid" ]; then
    kill "$compositor_pid" 2>/dev/null || true
  fi
  for _ in $(seq 30); do
    left=$(session_pids)
    [ -z "$left" ] && break
    # shellcheck disable=SC2086
    kill $left 2>/dev/null || true
    sleep 0.1
  done
  for pid in $(session_pids); do
    kill -9 "$pid" 2>/dev/null || true
  done
  if [ -n "$compositor_pid" ]; then
    wait "$compositor_pid" 2>/dev/null || true
  fi
  compositor_pid=""
}

desktop_sessions_end() {
  [ -n "${private:-}" ] || return 0
  end_session
  rm -rf "$private"
}
