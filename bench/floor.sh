#!/usr/bin/env bash
# The live saver beside the floor of any X11 client ticking at 50 Hz, in one run: on each screen
#   1920x1080, 3840x2160                     one monitor: one saver process
#   3840x1080 as two monitors of 1920x1080   the monitors' parent and a process per monitor
# a bare xcb client that only wakes every 20 ms (bench/floor_client.cpp), the same client
# drawing one point a wakeup (the least a saver that shows anything each tick sends), the
# saver's ticks alone, paced at 20 ms on an offscreen surface and never presented
# (bench/live_ticks.cpp; one monitor only), and then /s with eight galaxies at 20 ms ticks,
# run one after the other on the same fresh Xvfb, ROUNDS times (default 3) for SECONDS each
# (default 10). Beside them, once a round on the small
# screen, a process that links Qt without starting it and a bare QApplication with a 20 ms
# QTimer (bench/qt_idle.cpp).
# Prints the medians: CPU of the client and of the X server, peak memory (summed over a saver's
# processes), the first star on screen, and the saver's CPU as a multiple of the bare client's,
# each beside its goal; and the one-point client's CPU, and with it the server's, as multiples
# of the bare client's: how much of each goal any saver presenting every tick already spends;
# and the least any saver making these very ticks and presenting each one can reach: the one
# point a tick plus what the ticks add to a bare wakeup.
# The clients are pinned to one core and the server to another (FLOOR_CPUS, default the last two
# cores; empty: no pinning), so that neither waits behind the other or wanders between caches.
#   bench/floor.sh COSMORIA LIVE_PROBE FLOOR_CLIENT QT_IDLE LIVE_TICKS [SECONDS [ROUNDS]]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tests/xvfb.sh"
usage="usage: floor.sh COSMORIA LIVE_PROBE FLOOR_CLIENT QT_IDLE LIVE_TICKS [SECONDS [ROUNDS]]"
cosmoria=${1:?$usage}
probe=${2:?$usage}
floor=${3:?$usage}
qt_idle=${4:?$usage}
live_ticks=${5:?$usage}
seconds=${6:-10}
rounds=${7:-3}

cores=$(nproc)
cpus=${FLOOR_CPUS-$((cores - 2)) $((cores - 1))}
client_pin=() server_pin=()
if [[ -n $cpus ]] && command -v taskset >/dev/null; then
  read -r client_cpu server_cpu <<<"$cpus"
  client_pin=(taskset -c "$client_cpu")
  server_pin=(taskset -c "${server_cpu:-$client_cpu}")
fi

xvfb_session
write_profile Speed=20 Random=0 NumGalaxy=8 StarSize=1 Wrap=0 Erase=0 Cls=1

# measure NAME [--no-star] -- PROGRAM ARGS...: one probe run, its lines prefixed by NAME, into
# the round's file. The program runs pinned; the probe, which polls the screen for the first
# star meanwhile, does not take its core.
measure() {
  local name=$1 options=()
  shift
  while [[ $1 != -- ]]; do options+=("$1"); shift; done
  shift
  "$probe" "$seconds" "$server" "${options[@]}" -- "${client_pin[@]}" "$@" >"$work/one.txt" ||
    { echo "floor: $name failed" >&2; exit 1; }
  sed "s/^/$name./" "$work/one.txt" >>"$work/all.txt"
}

# layout NAME SIZE MONITORS: a fresh (black) Xvfb, the bare client, then the saver.
layout() {
  local name=$1 size=$2 monitors=$3
  start_xvfb "$work" -noreset -br -screen 0 "${size}x24" || { echo "floor: Xvfb did not start" >&2; exit 1; }
  if [[ ${#server_pin[@]} -gt 0 ]]; then taskset -a -p -c "${server_cpu:-$client_cpu}" "$server" >/dev/null; fi
  if ((monitors == 2)); then
    xrandr --setmonitor A 1920/508x1080/286+0+0 screen >/dev/null
    xrandr --setmonitor B 1920/508x1080/286+1920+0 none >/dev/null
  fi
  measure "$name.floor" --no-star -- "$floor" 20
  measure "$name.point" --no-star -- "$floor" --point 20
  # One encounter's ticks at the screen's size, so for one monitor only (two monitors have an
  # encounter each, in a process each). More ticks than the run lasts: the probe ends it.
  if ((monitors == 1)); then
    measure "$name.ticks" --no-star -- "$live_ticks" "${size%x*}" "${size#*x}" $(((seconds + 5) * 100)) 20
  fi
  if [[ $name == small ]]; then
    measure qt.linked --no-star -- "$qt_idle" linked
    measure qt.timer --no-star -- "$qt_idle" timer
  fi
  measure "$name.saver" -- "$cosmoria" /s
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=""
}

: >"$work/all.txt"
for ((r = 0; r < rounds; ++r)); do
  layout small 1920x1080 1
  layout large 3840x2160 1
  layout two 3840x1080 2
done

awk -v rounds="$rounds" -v seconds="$seconds" -v pinned="${cpus:-none}" '
  { n = ++count[$1]; v[$1, n] = $2 }
  function median(key,   b, i, j, t, m) {
    m = count[key]
    if (m == 0) return -1
    for (i = 1; i <= m; ++i) b[i] = v[key, i]
    for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
    return m % 2 ? b[(m + 1) / 2] : (b[m / 2] + b[m / 2 + 1]) / 2
  }
  function pct(key) { return median(key) * 100 }
  # The ratio of each round, then their median: each round compares two runs on one server.
  function ratio(a, b, c,   i, r, m, t, j) {
    m = count[a]
    for (i = 1; i <= m; ++i) r[i] = (v[a, i] + (c == "" ? 0 : v[c, i])) / v[b, i]
    for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
    return m % 2 ? r[(m + 1) / 2] : (r[m / 2] + r[m / 2 + 1]) / 2
  }
  function row(label, key) {
    printf "  %-26s %6.3f %% of a core   X server %6.3f %%   peak %6.1f MB   wakeups %5.1f/s\n", label,
      pct(key ".saver_cpu_per_second"), pct(key ".server_cpu_per_second"), median(key ".saver_peak_kb") / 1024,
      median(key ".saver_wakeups_per_second")
  }
  function layout(name, label, star_goal) {
    f = name ".floor"; p = name ".point"; s = name ".saver"
    print label
    row("bare xcb client, 50 Hz", f)
    row("one point a tick", p)
    printf "  one point / bare client    %6.2f   with the X server %.2f\n", ratio(p ".saver_cpu_per_second", f ".saver_cpu_per_second"),
      ratio(p ".saver_cpu_per_second", f ".saver_cpu_per_second", p ".server_cpu_per_second")
    t = name ".ticks"
    if (count[t ".saver_cpu_per_second"] > 0) {
      row("ticks alone, never shown", t)
      printf "  least with these ticks     %6.2f   (one point a tick + ticks alone - bare) / bare\n",
        ratio(p ".saver_cpu_per_second", f ".saver_cpu_per_second", t ".saver_cpu_per_second") - 1
    }
    row("saver (" median(s ".processes") " process" (median(s ".processes") > 1 ? "es" : "") ")", s)
    printf "  saver / bare client        %6.2f   (goal <= 2.5)\n", ratio(s ".saver_cpu_per_second", f ".saver_cpu_per_second")
    printf "  saver + X server / bare    %6.2f   (goal <= 4.8)\n",
      ratio(s ".saver_cpu_per_second", f ".saver_cpu_per_second", s ".server_cpu_per_second")
    if (star_goal > 0)
      printf "  first star                 %6.1f ms (goal <= %d ms; seen within %.1f ms of being drawn)\n",
        median(s ".first_frame_ms"), star_goal, median(s ".first_frame_poll_ms")
  }
  END {
    printf "saver beside the bare client, 8 galaxies, 20 ms ticks: median of %d rounds of %d s, cores %s\n", rounds, seconds, pinned
    layout("small", "1920x1080, one monitor", 30)
    printf "  peak memory of the saver   %6.1f MB  (goal <= 6 MB)\n", median("small.saver.saver_peak_kb") / 1024
    layout("large", "3840x2160, one monitor", 60)
    printf "  peak memory of the saver   %6.1f MB  (goal <= 20 MB)\n", median("large.saver.saver_peak_kb") / 1024
    layout("two", "3840x1080, two monitors of 1920x1080 (against one bare client)", 0)
    printf "  peak memory, all processes %6.1f MB  (goal <= 30 MB)\n", median("two.saver.saver_peak_kb") / 1024
    print "Qt on its own, 1920x1080"
    row("linked, never started", "qt.linked")
    row("QApplication, 20 ms QTimer", "qt.timer")
  }' "$work/all.txt"
