#!/usr/bin/env bash
# --render with --scale N: the picture asked for is the picture of its size divided by N (rounded
# down) with every pixel repeated as an NxN block, to the pixel, the strip left over black; a
# GIF's frames are of the size asked for; --scale 1 is no scale at all.
#   render_scale_test.sh COSMORIA PNG_CHECK
set -u
bin=$1 check_png=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }
render() { "$bin" --render "$@" --seed 11 --ticks 80 2>"$work/err" || { echo "FAIL: --render $*: $(cat "$work/err")"; fail=1; }; }
# The PNG's size from its header: "W H".
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print ($1*16777216 + $2*65536 + $3*256 + $4), ($5*16777216 + $6*65536 + $7*256 + $8) }'; }

# size, scale, the size of the scene it holds, why
cases=(
  "640x400 2 320x200 doubled"
  "641x401 2 320x200 an odd size leaves a black strip at the right and the bottom"
  "300x90 3 100x30 tripled"
  "64x64 8 8x8 the largest scale"
)
for c in "${cases[@]}"; do
  read -r size scale small why <<<"$c"
  render "$work/big.png" --size "$size" --scale "$scale"
  render "$work/small.png" --size "$small"
  check "$why: the picture is $size" '[[ "$(png_size "$work/big.png")" == "${size/x/ }" ]]'
  wrong=$("$check_png" scaled "$work/big.png" "$work/small.png" "$scale")
  check "$why: $wrong pixels are not the ${small} picture's, ${scale}-fold" '[[ $wrong == 0 ]]'
  lit=$("$check_png" lit "$work/small.png")
  check "$why: the scene shows stars" '((lit > 0))'
done

render "$work/one.png" --size 200x120 --scale 1
render "$work/plain.png" --size 200x120
check "--scale 1 writes the same file as no --scale" 'cmp -s "$work/one.png" "$work/plain.png"'
# Without the blocks, a doubled picture is no picture of the halved size: the check can fail.
render "$work/wide.png" --size 640x400
render "$work/small320.png" --size 320x200
wrong=$("$check_png" scaled "$work/wide.png" "$work/small320.png" 2)
check "a render at 640x400 without --scale is not the 320x200 picture doubled" '((wrong > 0))'

render "$work/anim.gif" --size 90x60 --scale 3 --every 20
check "a GIF at --scale 3 is of the size asked for" \
  '[[ "$(od -An -tu2 -j6 -N4 --endian=little "$work/anim.gif" | tr -s " " | sed "s/^ //")" == "90 60" ]]'

for bad in "--scale 0" "--scale 9" "--scale two" "--scale"; do
  # shellcheck disable=SC2086
  "$bin" --render "$work/x.png" $bad >"$work/out" 2>"$work/err"
  rc=$?
  check "exit 2 for $bad (got $rc)" '[[ $rc -eq 2 ]]'
  check "one line for $bad" '[[ $(grep -c "^cosmoria: " "$work/err") == 1 ]]'
  check "no file for $bad" '[[ ! -e "$work/x.png" ]]'
done
((fail == 0)) && echo "render scale: all checks passed"
exit $fail
