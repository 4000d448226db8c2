#!/usr/bin/env bash
# The live saver's cost on two monitors beside one: /s with eight galaxies at 20 ms ticks on
#   one    a 1920x1080 screen (one monitor: one process, as bench/live.sh measures it)
#   two    a 3840x1080 screen of two 1920x1080 monitors (a parent and a process per monitor)
#   span   the same two monitors with --span (one process, one scene over both)
# Each RUNS times (default 5) for SECONDS (default 10) after a second and a half of start-up,
# each run on a fresh Xvfb. Reports per layout the median and the range of the CPU share of all
# the saver's processes together and of the X server's, the peak memory of all its processes,
# and the two monitors' cost as a multiple of one's (goal: at most 2).
#   bench/live_monitors.sh COSMORIA [SECONDS] [RUNS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tests/xvfb.sh"
cosmoria=${1:?usage: live_monitors.sh COSMORIA [SECONDS] [RUNS]}
seconds=${2:-10}
runs=${3:-5}

xvfb_session
saver=""
write_profile Speed=20 Random=0 NumGalaxy=8 StarSize=1 Wrap=0 Erase=0 Cls=1

# The process and everything under it, one pid a line.
tree() {
  echo "$1"
  local child
  for child in $(pgrep -P "$1"); do tree "$child"; done
}
# CPU seconds (user + system) of the given processes together.
cpu() {
  local pid total=0 ticks
  for pid in "$@"; do
    ticks=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{ print $12 + $13 }') || continue
    total=$((total + ${ticks:-0}))
  done
  awk -v t="$total" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.4f", t / hz }'
}
peak_kb() {
  local pid total=0 kb
  for pid in "$@"; do
    kb=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$pid/status" 2>/dev/null) || continue
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

# run WIDTH MONITORS ARGS...: one measured run; prints "saver_percent server_percent peak_kb".
run() {
  local width=$1 monitors=$2
  shift 2
  start_xvfb "$work" -noreset -br -screen 0 "${width}x1080x24" ||
    { echo "live_monitors: Xvfb did not start" >&2; exit 1; }
  : >"$work/display"
  if ((monitors == 2)); then
    xrandr --setmonitor A 1920/508x1080/286+0+0 screen >/dev/null
    xrandr --setmonitor B 1920/508x1080/286+1920+0 none >/dev/null
  fi
  "$cosmoria" "$@" 2>"$work/stderr" &
  saver=$!
  end_also=("$saver")
  sleep 1.5
  mapfile -t pids < <(tree "$saver")
  local expected=$((monitors == 2 && $# == 1 ? 3 : 1))
  ((${#pids[@]} == expected)) || { echo "live_monitors: ${#pids[@]} processes, not $expected: $(cat "$work/stderr")" >&2; exit 1; }
  local s0 x0 s1 x1 t0 t1
  t0=$(date +%s%N)
  s0=$(cpu "${pids[@]}")
  x0=$(cpu "$server")
  sleep "$seconds"
  s1=$(cpu "${pids[@]}")
  x1=$(cpu "$server")
  t1=$(date +%s%N)
  local peak
  peak=$(peak_kb "${pids[@]}")
  kill -TERM "$saver"
  wait "$saver" || { echo "live_monitors: the saver ended with status $?" >&2; exit 1; }
  saver=""
  end_also=()
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=""
  awk -v s0="$s0" -v s1="$s1" -v x0="$x0" -v x1="$x1" -v t="$(((t1 - t0) / 1000))" -v peak="$peak" \
    'BEGIN { printf "%.3f %.3f %d\n", (s1 - s0) / t * 1e8, (x1 - x0) / t * 1e8, peak }'
}

# summary NAME FILE: median and range of each column.
summary() {
  awk -v name="$1" '
    { saver[NR] = $1; server[NR] = $2; total[NR] = $1 + $2; peak[NR] = $3 }
    function median(a, n,   b, i, j, t) {
      for (i = 1; i <= n; ++i) b[i] = a[i]
      for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
      return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
    }
    function low(a, n,   i, m) { m = a[1]; for (i = 2; i <= n; ++i) if (a[i] < m) m = a[i]; return m }
    function high(a, n,   i, m) { m = a[1]; for (i = 2; i <= n; ++i) if (a[i] > m) m = a[i]; return m }
    END {
      printf "  %-5s saver %5.2f %% (%.2f to %.2f)   X server %5.2f %% (%.2f to %.2f)   both %5.2f %%   peak %5.1f MB\n",
        name, median(saver, NR), low(saver, NR), high(saver, NR), median(server, NR), low(server, NR),
        high(server, NR), median(total, NR), median(peak, NR) / 1024
      print median(saver, NR), median(total, NR) > "/dev/stderr"
    }' "$2"
}

: >"$work/one.txt"
: >"$work/two.txt"
: >"$work/span.txt"
for ((r = 0; r < runs; ++r)); do
  run 1920 1 /s >>"$work/one.txt"
  run 3840 2 /s >>"$work/two.txt"
  run 3840 2 /s --span >>"$work/span.txt"
done
echo "live saver, 8 galaxies, 20 ms ticks, $runs runs of $seconds s each: median (range) of a core"
summary one "$work/one.txt" 2>"$work/one.m"
summary two "$work/two.txt" 2>"$work/two.m"
summary span "$work/span.txt" 2>"$work/span.m"
read -r one_saver one_total <"$work/one.m"
read -r two_saver two_total <"$work/two.m"
awk -v a="$one_saver" -v b="$two_saver" -v c="$one_total" -v d="$two_total" 'BEGIN {
  printf "  two monitors cost %.2f times one (saver alone), %.2f times (saver and X server)   (goal <= 2)\n", b / a, d / c }'
