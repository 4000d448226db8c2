#!/usr/bin/env bash
# The native Wayland output's cost: /s and the background on one 1920x1080 output of sway
# (headless, drawn by pixman), beside /s on an Xvfb screen of the same size; eight galaxies at
# 20 ms ticks. Reports the CPU share of the saver's processes and of the server (sway, Xvfb)
# over SECONDS (default 10) after two seconds of start, the scene's wakeups a second, and the
# wakeups a second while the output sends the scene no frames (its workspace switched away for
# /s; a full-screen window over the background), and whether it goes on once frames come again.
#   bench/wayland.sh COSMORIA [SECONDS]
# As root, sway and its clients run as the user nobody (sway refuses root).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tests/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../tests/sway.sh"
cosmoria=${1:?usage: wayland.sh COSMORIA [SECONDS]}
seconds=${2:-10}
for tool in sway swaymsg grim weston-eventdemo Xvfb; do
  command -v "$tool" >/dev/null || { echo "wayland: $tool is not installed" >&2; exit 2; }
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

owner=$sway_owner
chmod 755 "$work"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/cosmoria" "$XDG_RUNTIME_DIR" "$work/bin" "$work/home"
chmod 700 "$XDG_RUNTIME_DIR"
cat >"$XDG_CONFIG_HOME/cosmoria/control.ini" <<'EOF'
[Screen Saver.Cosmoria]
Speed=20
Random=0
NumGalaxy=8
Wrap=0
Erase=0
Cls=1
EOF
cp "$cosmoria" "$work/bin/cosmoria"
bin=$work/bin/cosmoria
chmod -R a+rX "$work/bin" "$XDG_CONFIG_HOME"
chown -R "$owner" "$XDG_RUNTIME_DIR" "$work/home" "$XDG_CONFIG_HOME"
unset WAYLAND_DISPLAY SWAYSOCK QT_QPA_PLATFORM XSCREENSAVER_WINDOW

# session [--exec] COMMAND...: as the session's user (tests/sway.sh).
session() { sway_run "$@"; }

hz=$(getconf CLK_TCK)
# CPU ticks of a process and its children (the scenes).
ticks_of() {
  local total=0 pid
  for pid in "$1" $(pgrep -P "$1" || true); do
    [[ -r /proc/$pid/stat ]] || continue
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat")))
  done
  echo "$total"
}
switches_of() { awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "/proc/$1/status"; }

# measure LABEL SAVER SERVER SCENE: CPU shares and the scene's wakeups over $seconds.
measure() {
  local label=$1 saver=$2 srv=$3 scene=$4 s0 v0 w0 s1 v1 w1
  s0=$(ticks_of "$saver") v0=$(ticks_of "$srv") w0=$(switches_of "$scene")
  sleep "$seconds"
  s1=$(ticks_of "$saver") v1=$(ticks_of "$srv") w1=$(switches_of "$scene")
  awk -v l="$label" -v s=$((s1 - s0)) -v v=$((v1 - v0)) -v w=$((w1 - w0)) -v t="$seconds" -v hz="$hz" 'BEGIN {
    printf "%-34s saver %5.2f %% of a core   server %5.2f %%   scene wakeups %6.1f/s\n", l, s / hz / t * 100, v / hz / t * 100, w / t }'
}

# sway with one 1920x1080 output.
echo "output HEADLESS-1 resolution 1920x1080 scale 1" >"$work/sway.conf"
up=0
start_sway "$work/sway.conf" 1 "$work/sway.log" || up=$?
pids+=($sway_pid)
((up == 0)) || { echo "wayland: sway did not start" >&2; exit 1; }

# start MODE: the saver in the session; sets saver and scene.
start() {
  session --exec "$bin" "$@" >"$work/saver.log" 2>&1 &
  saver=$!
  pids+=($saver)
  sleep 2
  scene=$(pgrep -P "$saver" | head -n1)
  [[ -n $scene ]] || { echo "wayland: no scene started: $(cat "$work/saver.log")" >&2; exit 1; }
}
stop() {
  kill "$saver"
  wait "$saver" 2>/dev/null || true
}
lit() {
  session grim -o HEADLESS-1 "$work/home/shot.png" && chmod a+r "$work/home/shot.png"
  # A scene that goes on changes the picture: two shots half a second apart.
  cp "$work/home/shot.png" "$work/shot1.png"
  sleep 0.5
  session grim -o HEADLESS-1 "$work/home/shot.png"
  cmp -s "$work/shot1.png" "$work/home/shot.png" && echo "stands still" || echo "moves"
}

echo "sway 1.7 headless, pixman, one output 1920x1080; $seconds s each"
start /s
measure "/s, shown" "$saver" "$sway_pid" "$scene"
session swaymsg workspace 9 >/dev/null
sleep 1.5
measure "/s, workspace switched away" "$saver" "$sway_pid" "$scene"
session swaymsg workspace 1 >/dev/null
sleep 0.5
echo "/s, workspace back: the scene $(lit)"
stop

start --root
measure "background, shown" "$saver" "$sway_pid" "$scene"
session --exec weston-eventdemo >/dev/null 2>&1 &
demo=$!
pids+=($demo)
sleep 1
session swaymsg fullscreen enable >/dev/null
sleep 1.5
measure "background, under a full-screen window" "$saver" "$sway_pid" "$scene"
kill "$demo"
sleep 0.5
echo "background, window gone: the scene $(lit)"
stop

kill "$sway_pid"
wait "$sway_pid" 2>/dev/null || true

echo "Xvfb 1920x1080x24"
start_xvfb "$work" -noreset -br -screen 0 1920x1080x24 || { echo "wayland: Xvfb did not start" >&2; exit 1; }
unset WAYLAND_DISPLAY
"$bin" /s >"$work/x11.log" 2>&1 &
saver=$!
pids+=($saver)
sleep 2
measure "/s on X11" "$saver" "$server" "$saver"
stop
