#!/usr/bin/env bash
# The native Wayland output's cost on one 1920x1080 output of sway 1.7 (headless, drawn by
# pixman), eight galaxies at 20 ms ticks, in three parts.
# The damage: what the saver's commits damage against the runs of changed tiles and their
# bounding box, on 1500 ticks of an offscreen 1920x1080 surface (bench/damage_area.cpp).
# The floor: beside a bare Wayland client that shows a surface as the saver does and writes,
# damages and commits one pixel a tick (bench/wayland_client.cpp), in ROUNDS alternating rounds
# (default 3) of SECONDS each (default 10): /s (a full-screen toplevel, which sway scans out) and
# --root (a background layer surface, which sway always composites) on one sway, then /s on a
# sway that composites it (-D noscanout, as on hardware where shared-memory buffers cannot be
# scanned out).
# Prints the medians of the rounds' ratios (saver + sway) / bare client beside their goals,
# (saver + sway) / (bare client + sway), and sway's part alone under the saver / bare client:
# what no saving in the saver's own work can go below while it damages as it does.
# Then the pauses: the CPU share of the saver's processes and of the server (sway, then Xvfb)
# over SECONDS after two seconds of start, the scene's wakeups a second, and the wakeups a second
# while the output sends the scene no frames (its workspace switched away for /s; a full-screen
# window over the background), whether it goes on once frames come again, and /s on an Xvfb
# screen of the same size.
# The clients are pinned to one core and sway to another (WAYLAND_CPUS, default the last two
# cores; empty: no pinning), so that neither waits behind the other or wanders between caches.
#   bench/wayland.sh COSMORIA WAYLAND_CLIENT DAMAGE_AREA [SECONDS [ROUNDS]]
# As root, sway and its clients run as the user nobody (sway refuses root).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tests/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../tests/sway.sh"
usage="usage: wayland.sh COSMORIA WAYLAND_CLIENT DAMAGE_AREA [SECONDS [ROUNDS]]"
cosmoria=${1:?$usage}
client=${2:?$usage}
damage_area=${3:?$usage}
seconds=${4:-10}
rounds=${5:-3}
for tool in sway swaymsg grim weston-eventdemo Xvfb; do
  command -v "$tool" >/dev/null || { echo "wayland: $tool is not installed" >&2; exit 2; }
done

cores=$(nproc)
cpus=${WAYLAND_CPUS-$((cores - 2)) $((cores - 1))}
client_pin=() server_cpu=""
if [[ -n $cpus ]] && command -v taskset >/dev/null; then
  read -r client_cpu server_cpu <<<"$cpus"
  client_pin=(taskset -c "$client_cpu")
  server_cpu=${server_cpu:-$client_cpu}
fi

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
cp "$client" "$work/bin/wayland_client"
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
# CPU nanoseconds of a process's threads and its children's (the scheduler's own count: the
# ticks above come in steps of 10 ms, as much as the bare client takes in a few seconds).
ns_of() {
  local pid
  for pid in "$1" $(pgrep -P "$1" || true); do
    cat /proc/"$pid"/task/*/schedstat 2>/dev/null || true
  done | awk '{ s += $1 } END { printf "%.0f\n", s }'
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

"$damage_area" 1920 1080 1500

# sway_up [OPTION...]: sway with one 1920x1080 output, pinned to its core; sway_down ends it.
echo "output HEADLESS-1 resolution 1920x1080 scale 1" >"$work/sway.conf"
sway_up() {
  local up=0
  start_sway "$work/sway.conf" 1 "$work/sway.log" "$@" || up=$?
  pids+=($sway_pid)
  ((up == 0)) || { echo "wayland: sway did not start: $(tail -n 3 "$work/sway.log")" >&2; exit 1; }
  # taskset -a walks sway's threads one by one and fails on one that ended meanwhile: tried again.
  local tries=0
  while [[ -n $server_cpu ]] && ! taskset -a -p -c "$server_cpu" "$sway_pid" >/dev/null 2>&1; do
    kill -0 "$sway_pid" 2>/dev/null || { echo "wayland: sway ended: $(tail -n 3 "$work/sway.log")" >&2; exit 1; }
    ((++tries < 5)) || { echo "wayland: sway could not be pinned to core $server_cpu" >&2; exit 1; }
  done
}
sway_down() {
  kill "$sway_pid"
  wait "$sway_pid" 2>/dev/null || true
}

# cpu_of NAME PID: the CPU time of PID (and its children) and of sway over $seconds, after two
# seconds of start, as the lines "NAME.client S" and "NAME.sway S" (seconds of a core a second).
cpu_of() {
  local name=$1 pid=$2 c0 v0 c1 v1
  sleep 2
  c0=$(ns_of "$pid") v0=$(ns_of "$sway_pid")
  sleep "$seconds"
  c1=$(ns_of "$pid") v1=$(ns_of "$sway_pid")
  awk -v n="$name" -v c=$((c1 - c0)) -v v=$((v1 - v0)) -v t="$seconds" 'BEGIN {
    printf "%s.client %.6f\n%s.sway %.6f\n", n, c / 1e9 / t, n, v / 1e9 / t }' >>"$work/floor.txt"
}
# round NAME [--background]: the bare client, then the saver (/s, or --root with --background).
round() {
  local name=$1 mode=/s pid
  [[ ${2:-} == --background ]] && mode=--root
  session --exec "${client_pin[@]}" "$work/bin/wayland_client" ${2:-} 20 >"$work/client.log" 2>&1 &
  pid=$!
  cpu_of "$name.bare" "$pid"
  kill "$pid"
  wait "$pid" 2>/dev/null || { echo "wayland: the bare client failed: $(cat "$work/client.log")" >&2; exit 1; }
  session --exec "${client_pin[@]}" "$bin" "$mode" >"$work/saver.log" 2>&1 &
  pid=$!
  cpu_of "$name.saver" "$pid"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

: >"$work/floor.txt"
for what in scanout composited; do
  options=()
  [[ $what == composited ]] && options=(-D noscanout)
  sway_up "${options[@]}"
  for ((r = 0; r < rounds; ++r)); do
    round "fullscreen_$what"
    if [[ $what == scanout ]]; then round background --background; fi
  done
  sway_down
done
awk -v rounds="$rounds" -v seconds="$seconds" -v pinned="${cpus:-none}" '
  { n = ++count[$1]; v[$1, n] = $2 }
  function sort(r, m,   i, j, t) {
    for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
  }
  function median(key,   b, i, m) {
    m = count[key]
    for (i = 1; i <= m; ++i) b[i] = v[key, i]
    sort(b, m)
    return m % 2 ? b[(m + 1) / 2] : (b[m / 2] + b[m / 2 + 1]) / 2
  }
  # The ratio of each round, then their median: each round compares two runs on one sway.
  # withSway 2: the part of sway under the saver alone, as if the saver itself cost nothing.
  function ratio(name, withSway,   i, r, m, saver) {
    m = count[name ".saver.client"]
    for (i = 1; i <= m; ++i) {
      saver = (withSway == 2 ? 0 : v[name ".saver.client", i]) + v[name ".saver.sway", i]
      r[i] = saver / (v[name ".bare.client", i] + (withSway == 1 ? v[name ".bare.sway", i] : 0))
    }
    sort(r, m)
    return m % 2 ? r[(m + 1) / 2] : (r[m / 2] + r[m / 2 + 1]) / 2
  }
  function part(name, label, goal) {
    print label
    printf "  bare client %6.3f %% of a core   sway %6.3f %%\n", median(name ".bare.client") * 100, median(name ".bare.sway") * 100
    printf "  saver       %6.3f %% of a core   sway %6.3f %%\n", median(name ".saver.client") * 100, median(name ".saver.sway") * 100
    printf "  (saver + sway) / bare client          %6.2f   (goal <= %d)\n", ratio(name, 0), goal
    printf "  (saver + sway) / (bare client + sway) %6.2f\n", ratio(name, 1)
    printf "  sway alone / bare client              %6.2f   (the least any saver damaging as this one reaches)\n", ratio(name, 2)
  }
  END {
    printf "sway 1.7 headless, pixman, one output 1920x1080, 8 galaxies, 20 ms ticks: median of %d rounds of %d s, cores %s\n", rounds, seconds, pinned
    part("fullscreen_scanout", "/s, scanned out", 4)
    part("fullscreen_composited", "/s, composited (sway -D noscanout)", 9)
    part("background", "--root (composited)", 9)
  }' "$work/floor.txt"

sway_up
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

echo "the pauses: sway 1.7 headless, pixman, one output 1920x1080; $seconds s each"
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
