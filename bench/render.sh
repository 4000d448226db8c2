#!/usr/bin/env bash
# The render's encoders of two builds of the program side by side: that their pictures show the
# same pixels (PNGs decoded, GIFs composed frame by frame), the files' sizes, and the time of
# --render of 1,201 ticks at 1920x1080 and 3840x2160, the two programs run in turn, the median of
# RUNS each (default 7). Builds nothing.
#   bench/render.sh OLD NEW PIXELS [RUNS]      PIXELS: the built bench/pixels.cpp
set -euo pipefail
old=${1:?usage: render.sh OLD NEW PIXELS [RUNS]}
new=${2:?usage: render.sh OLD NEW PIXELS [RUNS]}
pixels=${3:?usage: render.sh OLD NEW PIXELS [RUNS]}
runs=${4:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
differ=0

# ARGS...: both programs render FILE (the first argument's suffix) with ARGS; one line of
# sizes and whether the pixels are the same.
compare() {
  local suffix=$1
  shift
  "$old" --render "$work/old.$suffix" "$@" 2>/dev/null
  "$new" --render "$work/new.$suffix" "$@" 2>/dev/null
  local same
  same=$("$pixels" "$work/old.$suffix" "$work/new.$suffix") || differ=1
  printf '%-4s %-62s %10s %10s  %s\n' "$suffix" "$*" "$(stat -c %s "$work/old.$suffix")" \
    "$(stat -c %s "$work/new.$suffix")" "$same"
}

printf '%-4s %-62s %10s %10s  %s\n' "" "arguments" "old bytes" "new bytes" "pixels"
# The README's still and clip, the sizes the issue names, and a table over sizes and settings.
compare png --seed 5 --ticks 180 --size 640x400
compare png --size 1920x1080 --seed 5 --ticks 600
compare png --size 1920x1080 --seed 5 --ticks 1201
compare png --size 3840x2160 --seed 5 --ticks 1201
for row in "640x480 1 400" "320x200 7 900" "1920x1080 42 250" "97x61 3 1300" "1x1 5 10" "800x600 123456 600" \
  "3840x2160 77 120" "1024x768 2024 1201"; do
  read -r size seed ticks <<<"$row"
  compare png --size "$size" --seed "$seed" --ticks "$ticks"
done
for opts in "--galaxies 1 --trails" "--galaxies 8 --no-wrap" "--galaxies random --no-clear --trails" \
  "--wrap --galaxies 3" "--scale 3 --galaxies 8"; do
  compare png --size 500x400 --seed 9 --ticks 700 $opts
done
compare gif --seed 5 --every 2 --ticks 600 --size 640x400
compare gif --size 640x400 --seed 5 --ticks 600
compare gif --size 640x400 --seed 5 --ticks 600 --galaxies 8
compare gif --size 640x400 --seed 5 --ticks 600 --trails
compare gif --seed 4 --ticks 200 --from 100 --every 5
compare gif --seed 4 --ticks 50 --size 200x150

# seconds PROGRAM ARGS...: the wall time of one run.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo
printf '%-10s %12s %12s %8s\n' size "old ms" "new ms" "new/old"
for size in 1920x1080 3840x2160; do
  : >"$work/old.t"
  : >"$work/new.t"
  for ((r = 0; r < runs; ++r)); do
    seconds "$old" --render "$work/t.png" --size "$size" --seed 5 --ticks 1201 >>"$work/old.t"
    seconds "$new" --render "$work/t.png" --size "$size" --seed 5 --ticks 1201 >>"$work/new.t"
  done
  awk -v s="$size" -v o="$(median <"$work/old.t")" -v n="$(median <"$work/new.t")" \
    'BEGIN { printf "%-10s %12.1f %12.1f %8.2f\n", s, o / 1000, n / 1000, n / o }'
done
exit $differ
