#!/usr/bin/env bash
# End-to-end cases of one saver a session on a real X server (Xvfb of two monitors): a second
# full-screen saver, or a second background, ends at once with status 0, silent, showing nothing;
# the other kind, the monitors' own scenes and windows given to draw in are never stopped; a
# saver killed outright leaves the next one free.
#   one_saver_test.sh CASE
# Needs COSMORIA and PARENT_WINDOW (paths of the built program and of the test's window).
set -uo pipefail

case_name=${1:?usage: one_saver_test.sh CASE}
: "${COSMORIA:?}" "${PARENT_WINDOW:?}"

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
write_profile Speed=20 Random=0 NumGalaxy=3 Wrap=0 Erase=0 Cls=1

# Two monitors of 640x480 side by side, as RandR reports them.
start_x 1280 480
xrandr --setmonitor A 640/169x480/127+0+0 screen >/dev/null || fail "xrandr --setmonitor A failed"
xrandr --setmonitor B 640/169x480/127+640+0 none >/dev/null || fail "xrandr --setmonitor B failed"

# start_as NAME ARGS...: the program in the background, its output in NAME.out and NAME.err;
# sets the variable NAME to its process id.
start_as() {
  local name=$1
  shift
  "$COSMORIA" "$@" >"$work/$name.out" 2>"$work/$name.err" &
  printf -v "$name" '%s' $!
  started+=($!)
}

# Mapped top-level windows named Cosmoria (the full-screen saver's: one a monitor).
shown() {
  local id n=0
  for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "Cosmoria":.*/\1/p'); do
    xwininfo -id "$id" | grep -q IsViewable && n=$((n + 1))
  done
  echo "$n"
}
shown_are() { (($(shown) == $1)); }
# wait_shown N NAME: until N such windows are shown, else fails with NAME's output.
wait_shown() {
  wait_for "$patience" shown_are "$1" || fail "not $1 Cosmoria windows shown, but $(shown): $(cat "$work/$2.err")"
}
# Top-level windows of any name (the background's desktop-type windows have none of ours).
top_windows() { xwininfo -root -children | grep -c '^ *0x'; }
kids() { pgrep -P "$1" | wc -l; }
kids_are() { (($(kids "$1") == $2)); }

# quiet_second NAME ARGS...: a second saver of a kind already there ends by itself with status 0,
# printing nothing and mapping nothing.
quiet_second() {
  local name=$1 before
  shift
  before=$(top_windows)
  start_as "$name" "$@"
  local pid=${!name} t0
  t0=$(now_ms)
  wait_exit "$pid"
  echo "second '$*' ended in $(($(now_ms) - t0)) ms" >&2
  ((status == 0)) || fail "second '$*': exit status $status, not 0: $(cat "$work/$name.err")"
  [[ ! -s "$work/$name.out" && ! -s "$work/$name.err" ]] ||
    fail "second '$*' printed: $(cat "$work/$name.out" "$work/$name.err")"
  (($(top_windows) == before)) || fail "second '$*' left windows: $before before, $(top_windows) after"
}

case "$case_name" in
second_fullscreen_quiet)
  # The first one's two monitor scenes are its own children, not second savers.
  start_as first /s
  wait_shown 2 first
  wait_for "$patience" kids_are "$first" 2 || fail "not a scene per monitor under the first saver: $(kids "$first")"
  quiet_second second /s
  quiet_second third -S --speed 5
  alive "$first" || fail "the first saver ended: $(cat "$work/first.err")"
  shown_are 2 || fail "the first saver's windows changed: $(shown)"
  # Once it has ended, the next one shows.
  kill -TERM "$first"
  wait_exit "$first"
  start_as next /s
  wait_shown 2 next
  ;;

second_background_quiet_fullscreen_over_it)
  start_as background --root
  wait_for "$patience" kids_are "$background" 2 || fail "not a scene per monitor under the background: $(kids "$background")"
  quiet_second again --root
  # A full-screen saver is of another kind: an idle daemon's saver shows over the background.
  start_as saver /s
  wait_shown 2 saver
  quiet_second saver2 /s
  alive "$background" || fail "the background ended: $(cat "$work/background.err")"
  ;;

given_windows_never_stopped)
  # A daemon that starts one saver per monitor, each in its own window, in the same moment; and
  # a settings panel's preview, while a full-screen saver runs.
  start_as saver /s
  wait_shown 2 saver
  ids=()
  for x in 0 640; do
    "$PARENT_WINDOW" "$x" 0 640 480 >"$work/parent$x" &
    started+=($!)
    has_id() { [[ -s $1 ]]; }
    wait_for "$patience" has_id "$work/parent$x" || fail "parent_window printed no id"
    ids+=("$(head -n1 "$work/parent$x")")
  done
  XSCREENSAVER_WINDOW=$(printf '0x%x' "${ids[0]}") start_as left --root
  XSCREENSAVER_WINDOW=$(printf '0x%x' "${ids[1]}") start_as right --root
  start_as panel --root --window-id "${ids[0]}"
  has_child() { xwininfo -id "$1" -children | grep -q '"Cosmoria"'; }
  for id in "${ids[@]}"; do
    wait_for "$patience" has_child "$id" || fail "nothing drawn in window $id: $(cat "$work/left.err" "$work/right.err")"
  done
  for pid in "$left" "$right" "$panel"; do alive "$pid" || fail "a saver in a given window ended"; done
  ;;

killed_saver_leaves_the_slot)
  start_as first /s
  wait_shown 2 first
  kill -KILL "$first"
  wait "$first" 2>/dev/null
  # Its scenes go with it (their parent's death ends them); the lock went with the process.
  wait_for "$patience" shown_are 0 || fail "the killed saver's windows stay: $(shown)"
  start_as next /s
  wait_shown 2 next
  alive "$next" || fail "the next saver ended: $(cat "$work/next.err")"
  ;;

*)
  fail "no such case"
  ;;
esac
echo "ok: $case_name"
