#!/usr/bin/env bash
# End-to-end cases of the saver on a real X server: each case starts its own Xvfb (the display
# number chosen by the server, so cases can run side by side), drives the built program with
# xdotool and signals, and looks at xwd screenshots.
#   display_test.sh CASE
# Needs COSMORIA, PARENT_WINDOW and XWD_CHECK (paths of the built program and test helpers).
set -uo pipefail

case_name=${1:?usage: display_test.sh CASE}
: "${COSMORIA:?}" "${PARENT_WINDOW:?}" "${XWD_CHECK:?}"

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# A profile with a known scene size: three galaxies, 20 ms ticks, no trails.
write_profile() {
  mkdir -p "$XDG_CONFIG_HOME/cosmoria"
  cat >"$XDG_CONFIG_HOME/cosmoria/control.ini" <<'EOF'
[Screen Saver.Cosmoria]
Speed=20
Random=0
NumGalaxy=3
StarSize=1
Wrap=0
Erase=0
Cls=1
EOF
}

# start_saver ARGS...: the program in the background; sets saver.
start_saver() {
  start_program "$@"
  saver=$program
}

# shot X Y W H: counts of a screenshot of the root window (see xwd_check).
shot() {
  xwd -root -silent >"$work/shot.xwd" || fail "xwd failed"
  "$XWD_CHECK" "$work/shot.xwd" "$@" || fail "xwd_check failed"
}

count() { sed -n "s/.*\b$1=\([0-9]*\).*/\1/p" <<<"$2"; }

# start_parent X Y W H: an X window made by the test's own client; sets parent and parent_pid.
start_parent() {
  coproc PARENT { exec "$PARENT_WINDOW" "$@"; }
  parent_pid=$PARENT_PID
  started+=($parent_pid)
  read -r -t 5 parent <&"${PARENT[0]}" || fail "parent_window printed no id"
}

screen_w=640
screen_h=480

case "$case_name" in
fullscreen_shows_stars)
  start_x $screen_w $screen_h
  write_profile
  # Also on a scaled screen: the window is in device pixels and still covers everything.
  for scale in 1 2 1.5; do
    QT_SCALE_FACTOR=$scale start_saver /s
    sleep 1
    alive "$saver" || fail "scale $scale: the saver ended: $(cat "$work/stderr")"
    counts=$(shot 0 0 $screen_w $screen_h)
    (($(count hue_in "$counts") > 0)) || fail "scale $scale: no star colours on screen after a second: $counts"
    (($(count other_in "$counts") == 0)) || fail "scale $scale: colours neither black nor of the palette: $counts"
    geometry=$(xwininfo -root -children | grep '"Cosmoria"') || fail "scale $scale: no window named Cosmoria"
    [[ "$geometry" == *" ${screen_w}x${screen_h}+0+0 "* ]] || fail "scale $scale: not covering the screen: $geometry"
    kill -TERM "$saver"
    wait_exit "$saver" 1000
    ((status == 0)) || fail "scale $scale: exit status $status after SIGTERM"
    [[ ! -s "$work/stdout" ]] || fail "scale $scale: printed on stdout: $(cat "$work/stdout")"
  done
  ;;

fullscreen_stays_on_top)
  start_x $screen_w $screen_h
  write_profile
  start_saver /s
  sleep 0.8
  # Another client maps a grey window above everything; the saver raises itself over it.
  start_parent 100 100 200 150 808080
  sleep 0.5
  counts=$(shot 0 0 $screen_w $screen_h)
  (($(count hue_in "$counts") > 0)) || fail "no star colours on screen: $counts"
  (($(count other_in "$counts") == 0)) || fail "the other window shows above the saver: $counts"
  alive "$saver" || fail "the saver ended: $(cat "$work/stderr")"
  kill -TERM "$saver"
  wait_exit "$saver" 1000
  ((status == 0)) || fail "exit status $status after SIGTERM"
  ;;

unsupported_visual)
  # A 16-bit screen: refused in one line, in both modes, with no window left behind.
  depth=16 start_x $screen_w $screen_h
  write_profile
  start_parent 0 0 100 100
  before=$(xwininfo -root -children | grep -c '^ *0x')
  for args in "/s" "/p $parent"; do
    # shellcheck disable=SC2086
    start_saver $args
    wait_exit "$saver" 3000
    ((status == 2)) || fail "$args on a 16-bit screen: exit status $status, not 2"
    (($(wc -l <"$work/stderr") == 1)) || fail "$args: not one line on stderr: $(cat "$work/stderr")"
    grep -q "pixel format is not supported" "$work/stderr" || fail "$args: unclear message: $(cat "$work/stderr")"
  done
  after=$(xwininfo -root -children | grep -c '^ *0x')
  ((before == after)) || fail "windows left behind: $before before, $after after"
  ;;

fullscreen_ends_on_input)
  start_x $screen_w $screen_h
  write_profile
  # Each way of waking the screen, on a fresh saver; before it, a jitter that must not wake it.
  # The moves are measured from where the pointer was at the start, which moves 20 and 6
  # pixels along the way.
  # The first move comes with no jitter before it: its very first move event is already 8
  # pixels from where the pointer stood, so only a saver that knows the start position ends.
  for input in "mousemove_relative -- 8 0" "key space" "mousemove_relative -- 20 0" "mousemove_relative -- 0 -6" \
    "click 1" "click 3" "click 2"; do
    start_saver /s
    sleep 0.8
    alive "$saver" || fail "the saver ended before any input: $(cat "$work/stderr")"
    [[ "$input" == "mousemove_relative -- 8 0" ]] && jitter=() || jitter=("2 0" "-2 2" "4 -2" "-4 0")
    # Through (2,0), (0,2) and (4,0) back to where the pointer was: never past the slack.
    for step in "${jitter[@]}"; do
      # shellcheck disable=SC2086
      xdotool mousemove_relative -- $step
      sleep 0.1
    done
    sleep 0.4
    alive "$saver" || fail "a jitter of up to 4 pixels ended the saver (before: $input)"
    begin=$(now_ms)
    # shellcheck disable=SC2086
    xdotool $input
    wait_exit "$saver" 500
    ((status == 0)) || fail "exit status $status after: $input"
    echo "$input ended the saver in $(($(now_ms) - begin)) ms"
    [[ ! -s "$work/stdout" ]] || fail "printed on stdout: $(cat "$work/stdout")"
  done
  ;;

fullscreen_ends_on_signal)
  start_x $screen_w $screen_h
  write_profile
  for signal in TERM INT; do
    start_saver /s
    sleep 0.5
    alive "$saver" || fail "the saver ended by itself: $(cat "$work/stderr")"
    kill -"$signal" "$saver"
    wait_exit "$saver" 1000
    ((status == 0)) || fail "exit status $status after SIG$signal"
  done
  ;;

preview_draws_inside_and_survives_input)
  # A white root: anything drawn outside the parent shows.
  start_x $screen_w $screen_h -wr
  write_profile
  start_parent 100 50 320 240 ffffff
  start_saver /p "$parent"
  sleep 1
  alive "$saver" || fail "the preview ended: $(cat "$work/stderr")"
  counts=$(shot 100 50 320 240)
  (($(count hue_in "$counts") > 0)) || fail "no star colours in the parent: $counts"
  (($(count other_in "$counts") == 0)) || fail "the parent is not covered by the preview: $counts"
  (($(count hue_out "$counts") + $(count black_out "$counts") == 0)) || fail "drawn outside the parent: $counts"
  xdotool mousemove 200 150 sleep 0.1 mousemove 20 20 sleep 0.1 mousemove 260 170 click 1 key space
  sleep 0.5
  alive "$saver" || fail "input ended the preview"
  kill -TERM "$saver"
  wait_exit "$saver" 1000
  ((status == 0)) || fail "exit status $status after SIGTERM"
  [[ ! -s "$work/stdout" ]] || fail "printed on stdout: $(cat "$work/stdout")"
  ;;

preview_ends_with_parent)
  start_x $screen_w $screen_h
  write_profile
  # The parent destroyed while its client stays, then the parent's client ending.
  for how in USR1 TERM; do
    start_parent 10 10 200 150
    start_saver /p "$parent"
    sleep 0.6
    alive "$saver" || fail "the preview ended early: $(cat "$work/stderr")"
    kill -"$how" "$parent_pid"
    wait_exit "$saver" 1000
    ((status == 0)) || fail "exit status $status after the parent went away (SIG$how to its client)"
    [[ ! -s "$work/stderr" ]] || fail "messages when the parent went away: $(cat "$work/stderr")"
    kill -TERM "$parent_pid" 2>/dev/null
    wait "$parent_pid" 2>/dev/null
  done
  ;;

preview_ends_on_signal)
  start_x $screen_w $screen_h
  write_profile
  start_parent 0 0 160 120
  for form in "/p $parent" "/l $parent" "-window-id $parent" "/P:$(printf '0x%x' "$parent")"; do
    for signal in TERM INT; do
      # shellcheck disable=SC2086
      start_saver $form
      sleep 0.5
      alive "$saver" || fail "'$form' did not run: $(cat "$work/stderr")"
      kill -"$signal" "$saver"
      wait_exit "$saver" 1000
      ((status == 0)) || fail "'$form': exit status $status after SIG$signal"
    done
  done
  ;;

preview_bad_window_id)
  start_x $screen_w $screen_h
  write_profile
  before=$(xwininfo -root -children | grep -c '^ *0x')
  for id in 12345 0x7ffffff0; do
    start_saver /p "$id"
    wait_exit "$saver" 3000
    ((status == 2)) || fail "/p $id: exit status $status, not 2"
    (($(wc -l <"$work/stderr") == 1)) || fail "/p $id: not one line on stderr: $(cat "$work/stderr")"
    grep -q "no window" "$work/stderr" || fail "/p $id: unclear message: $(cat "$work/stderr")"
    [[ ! -s "$work/stdout" ]] || fail "/p $id: printed on stdout"
  done
  after=$(xwininfo -root -children | grep -c '^ *0x')
  ((before == after)) || fail "windows left behind: $before before, $after after"
  ;;

root_uses_xscreensaver_window)
  start_x $screen_w $screen_h -wr
  write_profile
  start_parent 200 100 240 180 ffffff
  XSCREENSAVER_WINDOW=$(printf '0x%x' "$parent") start_saver -root
  sleep 1
  alive "$saver" || fail "-root ended: $(cat "$work/stderr")"
  counts=$(shot 200 100 240 180)
  (($(count hue_in "$counts") > 0)) || fail "no star colours in \$XSCREENSAVER_WINDOW: $counts"
  (($(count hue_out "$counts") + $(count black_out "$counts") == 0)) || fail "drawn outside the window: $counts"
  kill -TERM "$saver"
  wait_exit "$saver" 1000
  ((status == 0)) || fail "exit status $status after SIGTERM"
  [[ ! -s "$work/stdout" ]] || fail "printed on stdout: $(cat "$work/stdout")"
  ;;

no_display)
  # No server at all, and a display that does not answer.
  for ((n = 4242; n < 4400; ++n)); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || break
  done
  dead=":$n"
  for display in "" "$dead"; do
    for args in "/s" "/p 12345" "-root"; do
      # shellcheck disable=SC2086
      if [[ -z "$display" ]]; then
        env -u DISPLAY "$COSMORIA" $args >"$work/stdout" 2>"$work/stderr" &
      else
        DISPLAY=$display "$COSMORIA" $args >"$work/stdout" 2>"$work/stderr" &
      fi
      saver=$!
      started+=($saver)
      wait_exit "$saver" 3000
      ((status == 2)) || fail "DISPLAY='$display' $args: exit status $status, not 2"
      (($(wc -l <"$work/stderr") == 1)) || fail "DISPLAY='$display' $args: not one line: $(cat "$work/stderr")"
      [[ ! -s "$work/stdout" ]] || fail "DISPLAY='$display' $args: printed on stdout"
    done
  done
  ;;

startup_display_killed)
  # The server killed (SIGKILL) at a random moment in the first 100 ms of a start, in every
  # mode that opens the display: exit 2 and one cosmoria line each time, never an abort, a
  # crash or the toolkit's own words. The preview forms draw in a window of the test's client.
  forms=("/s" "/c" "/p" "-root")
  for ((i = 0; i < 32; ++i)); do
    form=${forms[i % ${#forms[@]}]}
    start_x 320 240
    server=${started[-1]}
    args=("$form")
    unset XSCREENSAVER_WINDOW
    if [[ $form == /p || $form == -root ]]; then
      start_parent 0 0 100 100
      [[ $form == /p ]] && args+=("$parent") || export XSCREENSAVER_WINDOW=$parent
    fi
    ms=$((RANDOM % 101))
    start_program "${args[@]}"
    sleep "0.$(printf '%03d' "$ms")"
    kill -KILL "$server"
    wait "$server" 2>/dev/null
    wait_exit "$program" 5000
    said=$(cat "$work/stderr")
    ((status == 2)) || fail "${args[*]}, server killed after $ms ms: exit status $status, not 2: $said"
    (($(wc -l <"$work/stderr") == 1)) && [[ $said == cosmoria:* ]] ||
      fail "${args[*]}, server killed after $ms ms: not one cosmoria line: $said"
    [[ ! -s "$work/stdout" ]] || fail "${args[*]}: printed on stdout"
  done
  unset XSCREENSAVER_WINDOW
  ;;

presents_pixel_exact)
  # What the X11 output sends, read back from the server against the surface (see
  # present_check): full screen on a white root, and a preview in a white parent.
  start_x $screen_w $screen_h -wr
  write_profile
  for mode in full preview; do
    "$PRESENT_CHECK" $mode >"$work/present.txt" 2>&1 || fail "$mode: $(tr '\n' ';' <"$work/present.txt")"
    cat "$work/present.txt"
  done
  ;;

*)
  fail "no such case"
  ;;
esac
echo "ok: $case_name"
