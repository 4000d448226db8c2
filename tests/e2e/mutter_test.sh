#!/usr/bin/env bash
# End-to-end cases of the native Wayland output under mutter, GNOME's compositor, headless: two
# virtual monitors side by side, 1280x720 and 2560x1440, their scales set over mutter's D-Bus
# (org.gnome.Mutter.DisplayConfig), each monitor's picture taken through its screen cast over
# PipeWire, the pointer moved through its remote desktop (tests/e2e/mutter_control.py does those).
# The gnome_ cases run gnome-shell headless instead, on mutter's same interfaces, with one monitor.
#   mutter_test.sh CASE
# Needs COSMORIA and PNG_CHECK (paths of the built program and of the picture counter).
# The session (its bus, PipeWire and its session manager, mutter, the saver) runs as an ordinary
# user: as root, the user nobody, with a runtime folder of its own and a copy of the program
# (tests/e2e/mutter_session.sh starts it, shared with the idle watch's cases).
set -uo pipefail

case_name=${1:?usage: mutter_test.sh CASE}
: "${COSMORIA:?}" "${PNG_CHECK:?}"

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/png_count.sh"
source "$(dirname "${BASH_SOURCE[0]}")/mutter_session.sh"

# start_as NAME ARGS...: the program as the session's user with WAYLAND_DEBUG's log, for
# second_saver.sh's quiet_second.
start_as() {
  local name=$1
  shift
  debug=1 as_user --exec "$bin" "$@" >"$work/out/$name.out" 2>"$work/out/$name.err" &
  printf -v "$name" '%s' $!
  started+=($!)
}
source "$(dirname "${BASH_SOURCE[0]}")/second_saver.sh"

# palette_only PICTURE MONITOR: no more colours than the hue palette's 255 and black (a scene
# drawn at another size and scaled by the compositor blends them into hundreds).
palette_only() {
  local colours
  count colours colours "$1"
  ((colours <= 256)) || fail "$2: $colours colours, more than the palette's and black"
}

# scenes: the scene processes running now (the parent's children), one a line.
scenes() { pgrep -P "$program" || true; }
# no_new_scene SECONDS: none other than those running now starts within SECONDS: nothing may
# happen for that long, so this looks at the children every 20 ms throughout (a scene that
# starts again lives far longer than that).
no_new_scene() {
  local before now end=$(($(now_ms) + $1 * 1000))
  before=$(scenes | sort -n | tr '\n' ' ')
  while (($(now_ms) < end)); do
    now=$(scenes | sort -n | tr '\n' ' ')
    for pid in $now; do
      [[ " $before " == *" $pid "* ]] || fail "a scene started again within $1 s: scenes $before, then $now"
    done
    sleep 0.02
  done
}

one=$((1280 * 720)) two=$((2560 * 1440))

case "$case_name" in
mutter_mixed_scales)
  # A laptop at scale 1 beside an external screen at 2: a scene on each, each kept, stars in
  # 2x2 blocks at scale 2, the palette's colours alone.
  start_session 1 2
  shot Meta-0
  count lit lit "$picture"
  ((lit > one / 2)) || fail "Meta-0: no desktop before the saver ($lit pixels lit)"
  start_saver /s
  shown Meta-0 $one
  palette_only "$picture" Meta-0
  shown Meta-1 $two 2
  palette_only "$picture" Meta-1
  alive "$program" || fail "the saver ended: $(tail -n3 "$work/stderr")"
  (($(scenes | wc -l) == 2)) || fail "not a scene per monitor: $(scenes | tr '\n' ' ')"
  no_new_scene 10
  # A second saver while this one shows is quiet, and leaves the scenes as they are.
  before=$(scenes | sort -n | tr '\n' ' ')
  quiet_second second /s
  [[ $(scenes | sort -n | tr '\n' ' ') == "$before" ]] || fail "the scenes changed after a second /s"
  # Still scenes after those ten seconds, not what a scene ended meanwhile left.
  shown Meta-0 $one
  shown Meta-1 $two 2
  palette_only "$picture" Meta-1
  kill -TERM "$program"
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after SIGTERM: $(tail -n3 "$work/stderr")"
  ;;

mutter_scale_changed)
  # Meta-1's scale set from 1 to 2 while the saver runs: its scene draws at the new scale, in
  # 2x2 blocks, in the same process, and Meta-0's goes on.
  start_session 1 1
  start_saver /s
  shown Meta-0 $one
  shown Meta-1 $two
  before=$(scenes | sort -n | tr '\n' ' ')
  set_scales 1 2
  shown Meta-1 $two 2
  palette_only "$picture" Meta-1
  shown Meta-0 $one
  now=$(scenes | sort -n | tr '\n' ' ')
  [[ $now == "$before" ]] || fail "the scenes started again for a new scale: $before, then $now"
  alive "$program" || fail "the saver ended: $(tail -n3 "$work/stderr")"
  kill -TERM "$program"
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after SIGTERM"
  ;;

mutter_pointer_nudge)
  # A pointer moved one pixel is no input; one moved across the screen is. The pointer has
  # moved before the saver starts, as a user's has: mutter's enter event then carries where
  # the pointer was before, and the first motion only tells where it is.
  start_session 1 1
  start_input
  move 300 200
  start_saver /s
  shown Meta-0 $one
  shown Meta-1 $two
  move 1 0
  # Nothing may happen for two seconds: the saver must go on after the nudge.
  sleep 2
  alive "$program" || fail "a pointer moved by one pixel ended the saver"
  move 200 0
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after a move"
  [[ ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stderr")"
  ;;

gnome_overview_closed)
  # gnome-shell with its Activities overview open: the saver closes it, so that its scene fills
  # the monitor (in the overview it is a thumbnail, and keys go to the overview's search).
  start_shell
  set_overview true
  shot Meta-0
  count lit lit "$picture"
  ((lit > one / 2)) || fail "Meta-0: no overview before the saver ($lit pixels lit)"
  start_saver /s
  wait_for "$patience" overview_is false || fail "the overview is still open under the saver"
  shown Meta-0 $one
  alive "$program" || fail "the saver ended: $(tail -n3 "$work/stderr")"
  # gnome-shell's second /s is quiet too, and the first goes on.
  quiet_second second /s
  shown Meta-0 $one
  alive "$program" || fail "the saver ended after a second /s: $(tail -n3 "$work/stderr")"
  kill -TERM "$program"
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after SIGTERM: $(tail -n3 "$work/stderr")"
  [[ ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stderr")"
  ;;

*)
  fail "no such case"
  ;;
esac
echo "ok: $case_name"
