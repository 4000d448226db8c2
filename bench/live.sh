#!/usr/bin/env bash
# The live saver's cost: /s on a 1920x1080 Xvfb screen with eight galaxies at 20 ms ticks, for
# SECONDS (default 20). Reports the saver's and the X server's CPU seconds per second, the
# saver's peak memory, the time to the first frame on screen, and the CPU of as many ticks of
# the simulation alone (offscreen, nothing presented: back to back, and paced like the timer),
# each beside its goal.
#   bench/live.sh COSMORIA LIVE_PROBE LIVE_TICKS [SECONDS]
set -euo pipefail
cosmoria=${1:?usage: live.sh COSMORIA LIVE_PROBE LIVE_TICKS [SECONDS]}
probe=${2:?}
ticks=${3:?}
seconds=${4:-20}
period_ms=20

work=$(mktemp -d)
server=""
cleanup() {
  [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/cosmoria" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM XSCREENSAVER_WINDOW
cat >"$XDG_CONFIG_HOME/cosmoria/control.ini" <<EOF2
[Screen Saver.Cosmoria]
Speed=$period_ms
Random=0
NumGalaxy=8
StarSize=1
Wrap=0
Erase=0
Cls=1
EOF2

# A black root, so that the first non-black pixel is the first star.
exec {fd}>"$work/display"
Xvfb -displayfd "$fd" -noreset -nolisten tcp -br -screen 0 1920x1080x24 >"$work/xvfb.log" 2>&1 &
server=$!
exec {fd}>&-
for ((i = 0; i < 500; ++i)); do
  [[ -s "$work/display" ]] && break
  sleep 0.01
done
[[ -s "$work/display" ]] || { echo "live: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

"$probe" "$seconds" "$server" -- "$cosmoria" /s >"$work/live.txt"
value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }
measured=$(value measured_seconds "$work/live.txt")
tick_count=$(awk -v s="$measured" -v p="$period_ms" 'BEGIN { printf "%d", s * 1000 / p }')
"$ticks" 1920 1080 "$tick_count" >"$work/sim.txt"
"$ticks" 1920 1080 "$tick_count" "$period_ms" | sed 's/^sim_/paced_/' >>"$work/sim.txt"

awk -v live="$work/live.txt" -v sim="$work/sim.txt" -v measured="$measured" -v secs="$seconds" '
  BEGIN {
    while ((getline line < live) > 0) { split(line, f, " "); v[f[1]] = f[2] }
    while ((getline line < sim) > 0) { split(line, f, " "); v[f[1]] = f[2] }
    saver = v["saver_cpu_per_second"] * 100; server = v["server_cpu_per_second"] * 100
    simcpu = v["sim_cpu_seconds"] / measured * 100
    pacedcpu = v["paced_cpu_seconds"] / measured * 100
    printf "live saver, 1920x1080, 8 galaxies, 20 ms ticks, %s s measured\n", v["measured_seconds"]
    printf "  saver CPU            %6.2f %% of a core   (goal <= 2 %%)\n", saver
    printf "  saver + X server     %6.2f %% of a core   (goal <= 3 %%; server %.2f %%)\n", saver + server, server
    printf "  first frame          %6.1f ms            (goal <= 150 ms)\n", v["first_frame_ms"]
    printf "  peak memory          %6.1f MB            (goal < 50 MB)\n", v["saver_peak_kb"] / 1024
    printf "  simulation alone     %6.2f %% of a core   (%d ticks offscreen in %.3f CPU s)\n", simcpu, v["sim_ticks"], v["sim_cpu_seconds"]
    printf "  ... paced at 20 ms   %6.2f %% of a core   (the same ticks with the timer'"'"'s pauses: cold caches)\n", pacedcpu
    printf "  saver exit status    %d after SIGTERM\n", v["saver_exit"]
  }'
