#!/usr/bin/env bash
# The headless render: the same arguments give the same bytes; bad arguments are named in one
# line, exit 2 and leave no file.
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

"$bin" --render "$work/a.png" --seed 7 --ticks 120 --size 320x200
"$bin" --render "$work/b.png" --seed 7 --ticks 120 --size 320x200
check "same arguments give identical files" 'cmp -s "$work/a.png" "$work/b.png"'
check "an 8-bit RGB PNG of the asked size" \
  '[[ $(head -c 26 "$work/a.png" | tail -c 10 | od -An -tx1 | tr -d " \n") == "00000140000000c80802" ]]'
"$bin" --render "$work/c.png" --seed 8 --ticks 120 --size 320x200
check "another seed gives another scene" '! cmp -s "$work/a.png" "$work/c.png"'
"$bin" --render "$work/d.png" --size 64x48
check "defaults for seed and ticks work" '[[ -s "$work/d.png" ]]'

bad=(
  "--render"
  "--render $work/x.png --size 0x10"
  "--render $work/x.png --size 16385x10"
  "--render $work/x.png --size 10"
  "--render $work/x.png --seed 4294967296"
  "--render $work/x.png --seed -1"
  "--render $work/x.png --ticks -5"
  "--render $work/x.png --colour red"
  "--render $work/x.png --ticks"
  "--render $work/no/such/dir/x.png"
  "--frobnicate"
)
for line in "${bad[@]}"; do
  # shellcheck disable=SC2086
  "$bin" $line >"$work/out" 2>"$work/err"
  rc=$?
  check "exit 2 for: $line (got $rc)" '[[ $rc -eq 2 ]]'
  check "one line (then the usage) for: $line" '[[ $(head -n1 "$work/err") == cosmoria:* ]]'
  check "nothing on stdout for: $line" '[[ ! -s "$work/out" ]]'
  check "no file for: $line" '[[ ! -e "$work/x.png" ]]'
done
check "no temporary file left behind" '[[ -z $(ls "$work" | grep -v -E "^(a|b|c|d)\.png$|^out$|^err$|^config$") ]]'
exit $fail
