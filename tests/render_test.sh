#!/usr/bin/env bash
# The headless render: the same arguments give the same bytes; bad arguments are named in one
# line, exit 2 and leave no file; a FIFO, a device and the standard output are written in
# place, and a picture too large for the memory there is, is refused in one line.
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
check "a palette PNG of the asked size" \
  '[[ $(head -c 26 "$work/a.png" | tail -c 10 | od -An -tx1 | tr -d " \n") =~ ^00000140000000c80[1248]03$ ]]'
"$bin" --render "$work/c.png" --seed 8 --ticks 120 --size 320x200
check "another seed gives another scene" '! cmp -s "$work/a.png" "$work/c.png"'
"$bin" --render "$work/d.png" --size 64x48
check "defaults for seed and ticks work" '[[ -s "$work/d.png" ]]'

# What a message echoes is cut short, however long the name or the value.
long=$(printf '7%.0s' {1..5000})
bad=(
  "--render"
  "--render $work/$long/x.png"
  "--render $work/x.png --seed $long"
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
  check "a short line for: ${line:0:60}" '[[ $(head -n1 "$work/err" | wc -c) -le 300 ]]'
  check "nothing on stdout for: $line" '[[ ! -s "$work/out" ]]'
  check "no file for: $line" '[[ ! -e "$work/x.png" ]]'
done
check "no temporary file left behind" '[[ -z $(ls "$work" | grep -v -E "^(a|b|c|d)\.png$|^out$|^err$|^config$") ]]'

# one_line_exit_2 WHAT STATUS: a refusal told in one line on stderr, nothing on stdout.
one_line_exit_2() {
  local got=$2
  check "$1: exit 2 (got $got)" '[[ $got -eq 2 ]]'
  check "$1: one line: $(cat "$work/err")" '[[ $(wc -l <"$work/err") -eq 1 && $(head -n1 "$work/err") == cosmoria:* ]]'
}
scene=(--seed 7 --ticks 120 --size 320x200)

# 16384x16384 needs a 256 MiB surface: under a smaller address space it cannot be had.
(ulimit -v 250000 && exec "$bin" --render "$work/huge.png" --size 16384x16384 --ticks 1) >"$work/out" 2>"$work/err"
one_line_exit_2 "a surface that cannot be allocated" $?
check "no picture and no temporary file after the refusal" '[[ -z $(ls "$work" | grep huge) ]]'
check "the refusal says why" 'grep -q "not enough memory" "$work/err"'

# A FIFO gets the PNG through itself and stays a FIFO.
mkfifo "$work/fifo"
# (The reader gives up after a while: a FIFO renamed over never gets a writer.)
timeout 30 cat "$work/fifo" >"$work/from-fifo.png" &
reader=$!
"$bin" --render "$work/fifo" "${scene[@]}" >"$work/out" 2>"$work/err"
rc=$?
wait "$reader"
check "a FIFO: exit 0 (got $rc), nothing said: $(cat "$work/err")" '[[ $rc -eq 0 && ! -s "$work/err" ]]'
check "a FIFO: the reader got the same PNG" 'cmp -s "$work/from-fifo.png" "$work/a.png"'
check "a FIFO is not replaced" '[[ -p "$work/fifo" ]]'

# "-": the PNG and nothing else on stdout; a full device behind it is a failed write.
"$bin" --render - "${scene[@]}" >"$work/out" 2>"$work/err"
rc=$?
check "-: exit 0 (got $rc), nothing on stderr" '[[ $rc -eq 0 && ! -s "$work/err" ]]'
check "-: stdout is exactly the PNG" 'cmp -s "$work/out" "$work/a.png"'
"$bin" --render - "${scene[@]}" >/dev/full 2>"$work/err"
rc=$?
: >"$work/out"
one_line_exit_2 "- on a full device" $rc
if command -v script >/dev/null; then
  # Binary on a terminal would only garble it.
  script -qec "$bin --render - --size 8x8" /dev/null >"$work/out" 2>&1
  rc=$?
  check "- on a terminal: exit 2 (got $rc)" '[[ $rc -eq 2 ]]'
  check "- on a terminal: one line and no PNG: $(cat "$work/out")" \
    '[[ $(tr -d "\r" <"$work/out" | grep -c .) -eq 1 ]] && grep -q "terminal" "$work/out" && ! grep -q IHDR "$work/out"'
  # A terminal by its name is refused alike.
  script -qec "$bin --render /dev/tty --size 8x8" /dev/null >"$work/out" 2>&1
  rc=$?
  check "/dev/tty: exit 2 (got $rc)" '[[ $rc -eq 2 ]]'
  check "/dev/tty: one line and no PNG: $(cat "$work/out")" \
    '[[ $(tr -d "\r" <"$work/out" | grep -c .) -eq 1 ]] && grep -q "terminal: /dev/tty" "$work/out" && ! grep -q IHDR "$work/out"'
  # A FIFO with no reader yet: on a terminal a line says it waits, cleared once a reader came.
  (sleep 1 && timeout 30 cat "$work/fifo" >"$work/late.png") &
  reader=$!
  script -qec "$bin --render $work/fifo ${scene[*]}" /dev/null >"$work/out" 2>&1
  rc=$?
  wait "$reader"
  check "a FIFO waited for: exit 0 (got $rc)" '[[ $rc -eq 0 ]]'
  check "a FIFO waited for: the wait is told: $(cat -v "$work/out")" 'grep -q "fifo is a named pipe: waiting for a reader" "$work/out"'
  check "a FIFO waited for: the line is cleared" '[[ $(tail -c 4 "$work/out" | od -An -tx1 | tr -d " \n") == "0d1b5b4b" ]]'
  check "a FIFO waited for: the late reader got the PNG" 'cmp -s "$work/late.png" "$work/a.png"'
fi

# A device node is written into, never renamed over: a private node of the full device (made
# only as root), so that a fault here replaces nothing of the machine's.
if mknod "$work/full" c 1 7 2>/dev/null && ! (printf x >"$work/full") 2>/dev/null; then
  "$bin" --render "$work/full" "${scene[@]}" >"$work/out" 2>"$work/err"
  one_line_exit_2 "a full device" $?
  check "a full device: the write error is named: $(cat "$work/err")" 'grep -q "No space left" "$work/err"'
  check "a full device stays a device" '[[ -c "$work/full" ]]'
  check "no temporary file beside the device" '[[ -z $(ls "$work" | grep -E "^full.+") ]]'
else
  echo "SKIP: the device cases need root (mknod) on a file system that allows devices"
fi
exit $fail
