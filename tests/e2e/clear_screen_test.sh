#!/usr/bin/env bash
# End-to-end cases of Clear Screen (Cls, --clear, --no-clear) on a real X server: off, the first
# scene starts over what the screen showed where the saver's window opened (the desktop, each
# monitor's part of it, the given window); on, it starts on black. Each case starts its own Xvfb
# with a white root and looks at xwd screenshots.
#   clear_screen_test.sh CASE
# Needs COSMORIA, PARENT_WINDOW and XWD_CHECK (paths of the built program and test helpers).
set -uo pipefail

case_name=${1:?usage: clear_screen_test.sh CASE}
: "${COSMORIA:?}" "${PARENT_WINDOW:?}" "${XWD_CHECK:?}"

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Three galaxies at 20 ms ticks; Cls is each row's own.
scene=(Speed=20 Random=0 NumGalaxy=3 StarSize=1 Wrap=0 Erase=0)
white=ffffff

# shot: a screenshot of the root. look X Y W H --colour RRGGBB: its counts there (see
# xwd_check), kept in last_shot for count.
shot() { xwd -root -silent >"$work/shot.xwd" || fail "xwd failed"; }
look() { last_shot=$("$XWD_CHECK" "$work/shot.xwd" "$@") || fail "xwd_check failed"; }
count() { sed -n "s/.*\b$1=\([0-9]*\).*/\1/p" <<<"$last_shot"; }

# stars_in X Y W H [X Y W H...]: a new screenshot shows star colours in each rectangle.
stars_in() {
  shot
  while (($#)); do
    look "$1" "$2" "$3" "$4"
    (($(count hue_in) > 0)) || return 1
    shift 4
  done
}
# wait_stars X Y W H [X Y W H...]: until the saver's stars show in each (at most 5 s); the
# screenshot kept is the earliest that shows them: the first frames.
wait_stars() { wait_for "$patience" stars_in "$@" || fail "no star colours in $* within $((patience / 1000)) s: $(cat "$work/stderr")"; }

# start_parent X Y W H RRGGBB [32]: a window of the test's own client; sets parent, parent_pid.
start_parent() {
  coproc PARENT { exec "$PARENT_WINDOW" "$@"; }
  parent_pid=$PARENT_PID
  started+=($parent_pid)
  read -r -t 5 parent <&"${PARENT[0]}" || fail "parent_window printed no id"
}

# stop_saver WHAT: SIGTERM ends it with status 0.
stop_saver() {
  alive "$program" || fail "$1: the saver ended by itself: $(cat "$work/stderr")"
  kill -TERM "$program"
  wait_exit "$program"
  ((status == 0)) || fail "$1: exit status $status after SIGTERM: $(cat "$work/stderr")"
}

# expect_shown WHAT WANT PIXELS: with WANT "picture" most of the rectangle looked at last shows
# its colour, under the stars; with "black" nothing there is other than black and the stars.
expect_shown() {
  local what=$1 want=$2 pixels=$3 kept
  kept=$(count colour_in)
  if [[ $want == picture ]]; then
    ((kept * 2 > pixels)) || fail "$what: the first frames show the picture in only $kept of $pixels pixels: $last_shot"
  else
    (($(count other_in) == 0)) || fail "$what: more than black and stars on a window that starts black: $last_shot"
  fi
}

case "$case_name" in
fullscreen_over_the_desktop)
  # ARGUMENTS | Cls IN THE PROFILE | WHAT THE FIRST FRAMES SHOW
  start_x 640 480 -wr
  for row in "/s --no-clear|1|picture" "/s|0|picture" "/s|1|black" "/s --clear|0|black" \
    "/s --no-clear --scale 2|1|picture"; do
    IFS='|' read -r args cls want <<<"$row"
    write_profile "${scene[@]}" "Cls=$cls"
    # shellcheck disable=SC2086
    start_program $args
    wait_stars 0 0 640 480
    look 0 0 640 480 --colour $white
    expect_shown "$args over Cls=$cls" "$want" $((640 * 480))
    stop_saver "$args"
  done
  ;;

given_window_keeps_its_colour)
  # How the window is given | Cls | what shows in it. A blue window on the white root; the saver
  # draws inside it and nowhere else.
  start_x 640 480 -wr
  colour=3366cc
  for row in "/p ID --no-clear|1|picture" "--window-id ID --no-clear|1|picture" \
    "XSCREENSAVER_WINDOW -root|0|picture" "/p ID|1|black" "/p ID --no-clear|1|picture|32"; do
    IFS='|' read -r how cls want depth <<<"$row"
    start_parent 100 100 300 200 $colour ${depth:-}
    write_profile "${scene[@]}" "Cls=$cls"
    if [[ $how == XSCREENSAVER_WINDOW* ]]; then
      # shellcheck disable=SC2086
      XSCREENSAVER_WINDOW=$(printf '0x%x' "$parent") start_program ${how#XSCREENSAVER_WINDOW }
    else
      # shellcheck disable=SC2086
      start_program ${how/ID/$parent}
    fi
    what="$how over Cls=$cls${depth:+ in a window of depth $depth}"
    wait_stars 100 100 300 200
    look 100 100 300 200 --colour $colour
    expect_shown "$what" "$want" $((300 * 200))
    (($(count hue_out) + $(count black_out) == 0)) || fail "$what: drawn outside the window: $last_shot"
    stop_saver "$what"
    kill -TERM "$parent_pid"
    wait "$parent_pid" 2>/dev/null
  done
  ;;

monitors_each_their_part)
  # Two monitors of 320x240, a scene each; a red window across both on the white root. Off,
  # each scene starts over its monitor's part: the red and the white where they were, on both
  # (and so does one scene spanning both). On, and under the desktop background (which lies
  # under the desktop's windows, and so would show them twice): black.
  start_x 640 240 -wr
  xrandr --setmonitor A 320/85x240/64+0+0 screen >/dev/null || fail "xrandr --setmonitor A failed"
  xrandr --setmonitor B 320/85x240/64+320+0 none >/dev/null || fail "xrandr --setmonitor B failed"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
  red=cc3333
  start_parent 220 60 200 120 $red
  # ARGUMENTS | what each monitor shows of the red window's part | of the white rest
  for row in "/s --no-clear|picture|picture" "/s --span --no-clear|picture|picture" "/s --clear|black|black" \
    "-root --no-clear|whole|black"; do
    IFS='|' read -r args red_part white_rest <<<"$row"
    write_profile "${scene[@]}" Cls=1
    # shellcheck disable=SC2086
    start_program $args
    wait_stars 0 0 320 240 320 0 320 240
    for monitor in 0 320; do
      what="$args, the monitor at x $monitor"
      # The red window's part on this monitor: 100x120 at x 220 or 320.
      look $((monitor == 0 ? 220 : 320)) 60 100 120 --colour $red
      red_shown=$(count colour_in)
      look "$monitor" 0 320 240 --colour $white
      white_shown=$(count colour_in)
      case $red_part in
      picture) ((red_shown * 2 > 100 * 120)) || fail "$what: the red part shows in only $red_shown pixels: $last_shot" ;;
      black) ((red_shown == 0)) || fail "$what: the red shows on a scene that starts black ($red_shown pixels)" ;;
      whole) ((red_shown == 100 * 120)) || fail "$what: the window above the background is not whole ($red_shown)" ;;
      esac
      if [[ $white_rest == picture ]]; then
        ((white_shown * 2 > 320 * 240 - 100 * 120)) || fail "$what: the white shows in only $white_shown pixels: $last_shot"
      else
        ((white_shown == 0)) || fail "$what: the white root shows ($white_shown pixels): $last_shot"
      fi
    done
    stop_saver "$args"
  done
  ;;

window_of_many_colours)
  # A window of 60,000 colours, more than a surface of bytes holds: with Clear Screen off the
  # scene takes words and starts over the window exactly as it showed, pixel for pixel where no
  # star is, and goes on drawing on it; on, it starts on black.
  start_x 640 480 -wr
  for row in "/p ID --no-clear|picture" "/p ID --no-clear --scale 2|blocks" "/p ID|black"; do
    IFS='|' read -r how want <<<"$row"
    start_parent 100 100 300 200 gradient
    write_profile "${scene[@]}" Cls=1
    # shellcheck disable=SC2086
    start_program ${how/ID/$parent}
    wait_stars 100 100 300 200
    look 100 100 300 200 --gradient
    shown=$(count gradient_in)
    case $want in
    picture) ((shown * 10 > 9 * 300 * 200)) || fail "$how: the first frames show the picture in only $shown pixels: $last_shot" ;;
    # At scale 2 each block takes its top left pixel's colour: a quarter of the pixels, at least.
    blocks) ((shown * 10 > 2 * 300 * 200)) || fail "$how: the first frames show the blocks in only $shown pixels: $last_shot" ;;
    black) expect_shown "$how" black $((300 * 200)) ;;
    esac
    if [[ $want != black ]]; then
      # Later frames still draw on it.
      first=$(count hue_in)
      moved() { shot && look 100 100 300 200 --gradient && (($(count hue_in) != first && $(count gradient_in) * 10 > 2 * 300 * 200)); }
      wait_for "$patience" moved || fail "$how: later frames do not go on over the picture: $last_shot"
    fi
    stop_saver "$how"
    kill -TERM "$parent_pid"
    wait "$parent_pid" 2>/dev/null
  done
  ;;

unreadable_window_starts_black)
  # A window unmapped when the saver opens in it showed nothing: once mapped again, the scene
  # runs on black, never on the window's colour, and nothing fails.
  start_x 640 480 -wr
  colour=3366cc
  start_parent 100 100 300 200 $colour
  xdotool windowunmap --sync "$parent" || fail "xdotool could not unmap the window"
  write_profile "${scene[@]}" Cls=0
  start_program /p "$parent"
  # The saver is up when its own window exists inside the unmapped one.
  inside() { xwininfo -children -id "$parent" | grep -q '"Cosmoria preview"'; }
  wait_for "$patience" inside || fail "no preview window inside the unmapped window: $(cat "$work/stderr")"
  xdotool windowmap --sync "$parent" || fail "xdotool could not map the window"
  wait_stars 100 100 300 200
  look 100 100 300 200 --colour $colour
  expect_shown "a window unmapped at the start" black $((300 * 200))
  stop_saver "a window unmapped at the start"
  [[ ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stderr")"
  ;;

*)
  fail "no case $case_name"
  ;;
esac
exit 0
