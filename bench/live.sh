#!/usr/bin/env bash
# The live saver's cost: /s on an Xvfb screen of SIZE (default 1920x1080) with eight galaxies at
# 20 ms ticks, for SECONDS (default 20). Reports the saver's and the X server's CPU seconds per
# second, the saver's wakeups a second and peak memory, the time to the first frame on screen,
# and the CPU of as many ticks of
# the simulation alone (offscreen, nothing presented: back to back, and paced like the timer),
# each beside its goal.
#   bench/live.sh COSMORIA LIVE_PROBE LIVE_TICKS [SECONDS [SIZE]]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tests/xvfb.sh"
cosmoria=${1:?usage: live.sh COSMORIA LIVE_PROBE LIVE_TICKS [SECONDS [SIZE]]}
probe=${2:?}
ticks=${3:?}
seconds=${4:-20}
size=${5:-1920x1080}
[[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "live: SIZE is WIDTHxHEIGHT, not '$size'" >&2; exit 2; }
width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]}
period_ms=20

xvfb_session
write_profile Speed=$period_ms Random=0 NumGalaxy=8 StarSize=1 Wrap=0 Erase=0 Cls=1

# A black root, so that the first non-black pixel is the first star.
start_xvfb "$work" -noreset -br -screen 0 "${size}x24" || { echo "live: Xvfb did not start" >&2; exit 1; }

"$probe" "$seconds" "$server" -- "$cosmoria" /s >"$work/live.txt"
value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }
measured=$(value measured_seconds "$work/live.txt")
tick_count=$(awk -v s="$measured" -v p="$period_ms" 'BEGIN { printf "%d", s * 1000 / p }')
"$ticks" "$width" "$height" "$tick_count" >"$work/sim.txt"
"$ticks" "$width" "$height" "$tick_count" "$period_ms" | sed 's/^sim_/paced_/' >>"$work/sim.txt"

# The goals: saver and server together within 1.6 % of a core at 1920x1080 and 2 % at 3840x2160;
# the first frame within 100 ms on the larger screen (150 ms on the others).
awk -v live="$work/live.txt" -v sim="$work/sim.txt" -v measured="$measured" -v size="$size" '
  BEGIN {
    while ((getline line < live) > 0) { split(line, f, " "); v[f[1]] = f[2] }
    while ((getline line < sim) > 0) { split(line, f, " "); v[f[1]] = f[2] }
    saver = v["saver_cpu_per_second"] * 100; server = v["server_cpu_per_second"] * 100
    simcpu = v["sim_cpu_seconds"] / measured * 100
    pacedcpu = v["paced_cpu_seconds"] / measured * 100
    big = size == "3840x2160"
    printf "live saver, %s, 8 galaxies, 20 ms ticks, %s s measured\n", size, v["measured_seconds"]
    printf "  saver CPU            %6.2f %% of a core\n", saver
    printf "  saver + X server     %6.2f %% of a core   (goal <= %s %%; server %.2f %%)\n", saver + server, big ? "2.0" : "1.6", server
    printf "  first frame          %6.1f ms            (goal <= %d ms)\n", v["first_frame_ms"], big ? 100 : 150
    printf "  wakeups              %6.1f a second\n", v["saver_wakeups_per_second"]
    printf "  peak memory          %6.1f MB\n", v["saver_peak_kb"] / 1024
    printf "  simulation alone     %6.2f %% of a core   (%d ticks offscreen in %.3f CPU s)\n", simcpu, v["sim_ticks"], v["sim_cpu_seconds"]
    printf "  ... paced at 20 ms   %6.2f %% of a core   (the same ticks with the timer'"'"'s pauses: cold caches)\n", pacedcpu
    printf "  saver exit status    %d after SIGTERM\n", v["saver_exit"]
  }'
