#!/usr/bin/env bash
# What a waiting idle watch costs: `cosmoria --idle 600` on an Xvfb screen with a session bus,
# and under sway headless where it is installed (KDE's idle protocol), idle all along so that
# the saver never starts. Reports the watch's wakeups over SECONDS (default 60) after two
# seconds of start (its voluntary and forced context switches, from /proc) and its peak memory
# (VmHWM). The target: at most one wakeup a minute, under 5 MB.
#   bench/idle.sh COSMORIA [SECONDS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tests/xvfb.sh"
cosmoria=${1:?usage: idle.sh COSMORIA [SECONDS]}
seconds=${2:-60}
for tool in Xvfb dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "idle: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
server=""
cleanup() {
  for pid in "${pids[@]}" $server; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}" $server; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/home"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY SWAYSOCK

field() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
# measure LABEL PID: the process's wakeups over $seconds and its peak memory.
measure() {
  local v0 n0 v1 n1
  sleep 2
  v0=$(field "$2" voluntary_ctxt_switches) n0=$(field "$2" nonvoluntary_ctxt_switches)
  sleep "$seconds"
  v1=$(field "$2" voluntary_ctxt_switches) n1=$(field "$2" nonvoluntary_ctxt_switches)
  [[ -z $(pgrep -P "$2") ]] || { echo "idle: a saver started meanwhile" >&2; exit 1; }
  printf '%-28s wakeups over %d s: %d voluntary, %d forced; peak memory %s kB\n' "$1" "$seconds" \
    $((v1 - v0)) $((n1 - n0)) "$(field "$2" VmHWM)"
}

start_xvfb "$work" -noreset -screen 0 1920x1080x24 || { echo "idle: Xvfb did not start" >&2; exit 1; }
dbus-daemon --session --address="unix:path=$work/bus" --nofork --nopidfile >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -S $work/bus ]] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
"$cosmoria" --idle 600 &
watch=$!
pids+=($watch)
measure "X11 (IDLETIME alarms)" "$watch"
kill "$watch"
wait "$watch" 2>/dev/null || true

if command -v sway >/dev/null && command -v setpriv >/dev/null; then
  source "$(dirname "${BASH_SOURCE[0]}")/../tests/sway.sh"
  chmod 755 "$work"
  cp "$cosmoria" "$work/cosmoria" && chmod 755 "$work/cosmoria"
  chown -R "$sway_owner" "$XDG_RUNTIME_DIR" "$work/home" "$XDG_CONFIG_HOME"
  echo "output HEADLESS-1 resolution 1920x1080" >"$work/sway.conf"
  unset DISPLAY DBUS_SESSION_BUS_ADDRESS
  if start_sway "$work/sway.conf" 1 "$work/sway.log"; then
    pids+=($sway_pid)
    sway_run --exec "$work/cosmoria" --idle 600 &
    watch=$!
    pids+=($watch)
    measure "sway 1.7 (org_kde_kwin_idle)" "$watch"
  else
    pids+=($sway_pid)
    echo "idle: sway did not start" >&2
  fi
fi
