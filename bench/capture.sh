#!/usr/bin/env bash
# The GIF capture's throughput: --render FILE.gif of 600 ticks (a frame each tick) at 640x400 and
# 1920x1080, with the default settings and with eight galaxies. For each: frames a second of the
# whole capture, of the encoding alone (the capture's time less a PNG render of the same ticks,
# which runs the ticks without frames), and the file's size. The best of RUNS (default 3).
#   bench/capture.sh COSMORIA [RUNS]
set -euo pipefail
cosmoria=${1:?usage: capture.sh COSMORIA [RUNS]}
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
ticks=600

# best_seconds ARGS...: the shortest wall time of RUNS runs of cosmoria ARGS.
best_seconds() {
  local best="" t
  for ((r = 0; r < runs; r++)); do
    t=$( { /usr/bin/env TIMEFORMAT=%R bash -c 'time "$@" >/dev/null' _ "$cosmoria" "$@"; } 2>&1 | tail -n1)
    if [[ -z "$best" ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

printf '%-10s %-12s %10s %14s %10s\n' size galaxies "frames/s" "encoding f/s" "MB"
for size in 640x400 1920x1080; do
  for galaxies in default 8; do
    settings=(--seed 5)
    [[ $galaxies == default ]] || settings+=(--galaxies "$galaxies")
    capture=$(best_seconds --render "$work/c.gif" --size "$size" --ticks "$ticks" "${settings[@]}")
    plain=$(best_seconds --render "$work/c.png" --size "$size" --ticks "$ticks" "${settings[@]}")
    bytes=$(stat -c %s "$work/c.gif")
    awk -v s="$size" -v g="$galaxies" -v c="$capture" -v p="$plain" -v f=$((ticks + 1)) -v b="$bytes" 'BEGIN {
      printf "%-10s %-12s %10.0f %14.0f %10.2f\n", s, g, f / c, (c > p ? f / (c - p) : 0), b / 1e6 }'
  done
done
