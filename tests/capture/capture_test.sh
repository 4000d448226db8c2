#!/usr/bin/env bash
# The GIF capture of --render: each frame, composed as a viewer composes it, is the PNG render of
# the same tick pixel for pixel; the delays keep the true pace; the animation loops forever; a
# failed write is one line and leaves nothing; the progress line shows on a terminal only.
set -u
bin=$1
check_gif=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

# FROM EVERY TICKS SIZE SETTINGS | why
frames=(
  "0 1 5 64x40 | tick 0 first: the picture before any tick"
  "3 4 20 97x61 --no-wrap | an odd size, the last frame before --ticks"
  "1195 3 1210 160x100 | the universe rebuilt at tick 1,201 inside the clip"
  "10 5 40 200x120 --trails --galaxies 3 --speed 0 | trails, a fixed count, the fastest speed"
  "0 2 8 120x90 --no-clear --galaxies random --wrap | no clearing, a random count"
  "0 1 3 1x1 | a frame that changes nothing is still a frame"
)
for row in "${frames[@]}"; do
  read -r from every ticks size settings <<<"${row%%|*}"
  why=${row#*|}
  "$bin" --render "$work/clip.gif" --seed 9 --from "$from" --every "$every" --ticks "$ticks" --size "$size" $settings \
    2>"$work/err"
  rc=$?
  check "capture ($why): exit 0 (got $rc), nothing said: $(cat "$work/err")" '[[ $rc -eq 0 && ! -s "$work/err" ]]'
  pngs=()
  for ((t = from; t <= ticks; t += every)); do
    "$bin" --render "$work/tick$t.png" --seed 9 --ticks "$t" --size "$size" $settings
    pngs+=("$work/tick$t.png")
  done
  "$check_gif" "$work/clip.gif" "${pngs[@]}" >"$work/report"
  rc=$?
  check "every frame is its tick's PNG ($why): $(grep -E 'differs|unreadable|past|outside' "$work/report")" '[[ $rc -eq 0 ]]'
  check "one frame per PNG ($why)" '[[ $(grep -c matches "$work/report") -eq ${#pngs[@]} && $(grep "^images" "$work/report") == "images ${#pngs[@]}" ]]'
  check "the animation loops forever ($why)" 'grep -qx "loop 0" "$work/report"'
  rm -f "$work"/tick*.png
done

# Only what changed is stored: one galaxy on a large window leaves most of it alone.
"$bin" --render "$work/one.gif" --seed 4 --ticks 20 --size 640x400 --galaxies 1
"$check_gif" "$work/one.gif" >"$work/report"
check "frames after the first are smaller rectangles" \
  '[[ -z $(awk "/^image [1-9]/ && \$8 * \$9 >= 640 * 400 / 2" "$work/report") ]]'

# The delays: K ticks of the period Speed gives (never below 10 ms), in hundredths of a second
# with the remainder carried. A delay past the 16-bit field continues on 1x1 frames, up to an
# hour: a frame owed more is shown for an hour, on at most five of them.
# SPEED EVERY TICKS | DELAYS OF THE IMAGES | why
delays=(
  "15 1 3 | 1 2 1 2 | 15 ms: the half hundredth is carried"
  "99 1 3 | 9 10 10 10 | 99 ms: 9.9 hundredths"
  "0 2 4 | 2 2 2 | Speed 0 runs at 10 ms, as the saver's timer"
  "5 3 6 | 3 3 3 | Speed 5 too"
  "99 6620 6620 | 65535 3 65535 3 | 655.38 s: more than one frame's field holds"
  "99 4294967295 3 | 65535 65535 65535 65535 65535 32325 | 13.5 years for one frame: an hour"
)
for row in "${delays[@]}"; do
  IFS='|' read -r setup want why <<<"$row"
  read -r speed every ticks <<<"$setup"
  "$bin" --render "$work/d.gif" --seed 2 --galaxies 1 --speed "$speed" --from 0 --every "$every" --ticks "$ticks" --size 32x20
  got=$("$check_gif" "$work/d.gif" | awk '/^image .* delay/ { printf "%s ", $4 }')
  check "delays ($why): got $got" '[[ "$got" == "$(echo $want) " ]]'
done

# The same frame at 8x8, as small as its few images make it, however long it is owed.
"$bin" --render "$work/long.gif" --ticks 3 --from 0 --every 4294967295 --size 8x8 --speed 99
check "a frame owed 13.5 years: at most 2 KB (got $(stat -c %s "$work/long.gif") bytes)" \
  '[[ $(stat -c %s "$work/long.gif") -le 2048 ]]'

# A failed write: one line, exit 2, nothing left behind; a GIF on standard output is the file's.
"$bin" --render - --format gif --seed 9 --ticks 30 --size 64x40 >"$work/out.gif" 2>"$work/err"
"$bin" --render "$work/file.gif" --seed 9 --ticks 30 --size 64x40
check "--format gif on standard output: the same bytes as the file" 'cmp -s "$work/out.gif" "$work/file.gif" && [[ ! -s "$work/err" ]]'
"$bin" --render - --format gif --seed 9 --ticks 30 --size 64x40 >/dev/full 2>"$work/err"
rc=$?
check "a full device: exit 2 (got $rc), one line: $(cat "$work/err")" \
  '[[ $rc -eq 2 && $(wc -l <"$work/err") -eq 1 ]] && grep -q "No space left" "$work/err"'
# The surface (256 MiB) can be had, its copy for comparing frames (as much again) cannot.
(ulimit -v 500000 && exec "$bin" --render "$work/huge.gif" --size 16384x16384 --ticks 1) >"$work/out" 2>"$work/err"
rc=$?
check "a GIF that memory cannot hold: exit 2 (got $rc), one line: $(cat "$work/err")" \
  '[[ $rc -eq 2 && $(wc -l <"$work/err") -eq 1 ]] && grep -q "not enough memory for a GIF" "$work/err"'
check "a GIF that memory cannot hold: nothing left" '[[ -z $(ls "$work" | grep huge) && ! -s "$work/out" ]]'
mkdir "$work/shut"
chmod 500 "$work/shut"
if ! (: >"$work/shut/probe") 2>/dev/null; then
  "$bin" --render "$work/shut/x.gif" --ticks 5 --size 32x20 2>"$work/err"
  rc=$?
  check "a folder that cannot be written: exit 2 (got $rc), one line" '[[ $rc -eq 2 && $(wc -l <"$work/err") -eq 1 ]]'
  check "nothing left in it" '[[ -z $(ls -A "$work/shut") ]]'
else
  echo "SKIP: root writes into a read-only folder"
fi
chmod 700 "$work/shut"
"$bin" --render "$work/no/such/x.gif" --ticks 5 --size 32x20 2>"$work/err"
rc=$?
check "a missing folder: exit 2 (got $rc), one line" '[[ $rc -eq 2 && $(wc -l <"$work/err") -eq 1 ]]'

# The progress line: through a pseudo-terminal, rewritten in place and cleared at the end; not
# at all when standard error is a file (every run above checked that for a short one). How long a
# render takes depends on the machine, so none is timed: each is held until its line has shown.
if command -v script >/dev/null; then
  # wait_for_tty COMMAND...: until COMMAND holds of what the terminal showed, at most 20 s.
  wait_for_tty() {
    local i
    for ((i = 0; i < 400; i++)); do
      "$@" && return 0
      sleep 0.05
    done
    return 1
  }
  # Two lines or more, each written over the one before (a carriage return before each, no
  # new line).
  rewritten() {
    [[ $(tr '\r' '\n' <"$work/tty" | grep -ac "^cosmoria: tick [0-9]* of [0-9]*, .*elapsed, about .* left") -ge 2 ]]
  }
  started_and_rewritten() { [[ -s $work/pid ]] && rewritten; }
  shown_tty() { tr "\r\033" "|~" <"$work/tty" | head -c 300; }
  cleared='[[ $(tail -c 4 "$work/tty" | od -An -tx1 | tr -d " \n") == "0d1b5b4b" ]]'

  # A PNG render that cannot end first: its line is waited for, then SIGTERM ends it. (Not
  # Ctrl-C: a job started with & in a script ignores SIGINT, and so would the render.)
  rm -f "$work/pid"
  script -qfec "exec sh -c 'echo \$\$ >\"$work/pid\"; exec \"$bin\" --render \"$work/p.png\" --ticks 4000000000 --seed 3 --size 640x400'" \
    /dev/null >"$work/tty" 2>&1 </dev/null &
  terminal=$!
  wait_for_tty started_and_rewritten
  check "progress (PNG): a line rewritten in place: $(shown_tty)" rewritten
  if [[ -s $work/pid ]]; then kill -TERM "$(cat "$work/pid")"; else kill "$terminal"; fi
  ended_within_10s() {
    local i
    for ((i = 0; i < 200; i++)); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
    return 1
  }
  check "progress (PNG): SIGTERM ended it" 'ended_within_10s "$terminal"' || pkill -KILL -P "$terminal"
  wait "$terminal"
  check "progress (PNG): cleared when ended" "$cleared"

  # A GIF render that ends by itself, into a named pipe whose reader holds it twice for longer
  # than the line's pace (the holds are the point: the render's own speed then plays no part):
  # a second and a half before the line's first showing, half a second before its second.
  mkfifo "$work/p.fifo"
  script -qfec "$bin --render $work/p.fifo --format gif --ticks 2000 --seed 3 --size 640x400" /dev/null >"$work/tty" </dev/null &
  terminal=$!
  exec {reader}<"$work/p.fifo"
  sleep 1.5
  dd bs=64k count=1 iflag=fullblock <&$reader >"$work/p.gif" 2>/dev/null
  sleep 0.5
  cat <&$reader >>"$work/p.gif"
  exec {reader}<&-
  wait "$terminal"
  rc=$?
  check "progress (GIF): exit 0 (got $rc)" '[[ $rc -eq 0 ]]'
  check "progress (GIF): a line rewritten in place: $(shown_tty)" rewritten
  check "progress (GIF): the line counts the frames" 'grep -aq "of 2000, [0-9]* frames written" "$work/tty"'
  check "progress (GIF): cleared at the end" "$cleared"
  check "progress (GIF): the whole clip came through" '"$check_gif" "$work/p.gif" | grep -qx "images 2000"'
  "$bin" --render "$work/p.gif" --every 2 --seed 3 --ticks 4000 --size 640x400 2>"$work/err"
  check "no progress when standard error is no terminal" '[[ ! -s "$work/err" ]]'
else
  echo "SKIP: no script (bsdutils) for a pseudo-terminal"
fi
exit $fail
