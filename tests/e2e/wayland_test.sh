#!/usr/bin/env bash
# End-to-end cases of the saver and the dialog under a Wayland compositor (weston): headless,
# looked at through weston's screenshots, or nested in Xvfb, where xdotool's input reaches the
# compositor's window and from there the saver.
#   wayland_test.sh CASE
# Needs COSMORIA and PNG_LIT (paths of the built program and of the PNG counter).
set -uo pipefail
screen=$((640 * 480))

case_name=${1:?usage: wayland_test.sh CASE}
: "${COSMORIA:?}" "${PNG_LIT:?}"

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# No session bus to start, no X11 to fall back on: the program sees Wayland alone.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"

write_profile Speed=20 Random=0 NumGalaxy=3 Wrap=0 Erase=0 Cls=1

# start_weston BACKEND: a compositor of 640x480 on its own socket; sets WAYLAND_DISPLAY.
start_weston() {
  weston --backend="$1" --use-pixman --width=640 --height=480 --socket=cosmoria-test --idle-time=0 --debug \
    >"$work/weston.log" 2>&1 &
  started+=($!)
  wait_for "$patience" test -S "$XDG_RUNTIME_DIR/cosmoria-test" || fail "weston did not start: $(tail -n3 "$work/weston.log")"
  export WAYLAND_DISPLAY=cosmoria-test
  # The shell's panel and background, drawn once its client has started, cover the screen.
  wait_for "$patience" desktop_shown || fail "the shell's desktop does not show in the screenshot ($lit lit pixels)"
}
desktop_shown() { lit_on_screen && ((lit > screen / 2)); }
# saver_shown: stars on black over the whole output, the shell's panel and background hidden.
saver_shown() { lit_on_screen && ((lit > 0 && lit < screen / 20)); }

# start_wayland ARGS...: the program without $DISPLAY; sets program.
start_wayland() {
  env -u DISPLAY "$COSMORIA" "$@" >"$work/stdout" 2>"$work/stderr" &
  program=$!
  started+=($program)
}

# lit_on_screen: sets lit to the lit pixels of weston's screenshot of the whole output. It runs in
# this shell, never in a command substitution, so that a screenshot or a count that did not come
# ends the case saying so.
lit=0
lit_on_screen() {
  rm -f "$work"/wayland-screenshot-*.png
  (cd "$work" && weston-screenshooter) >"$work/shooter.log" 2>&1 || fail "no screenshot: $(cat "$work/shooter.log")"
  local shot
  shot=$(ls "$work"/wayland-screenshot-*.png 2>/dev/null | head -n1)
  [[ -n $shot ]] || fail "weston-screenshooter wrote no file"
  lit=$("$PNG_LIT" "$shot" | cut -d' ' -f1)
  [[ $lit =~ ^[0-9]+$ ]] || fail "png_lit gave no count for $shot: '$lit'"
}

no_messages() {
  [[ ! -s "$work/stdout" && ! -s "$work/stderr" ]] || fail "$1: printed: $(cat "$work/stdout" "$work/stderr")"
}

case "$case_name" in
wayland_fullscreen_shows_stars)
  start_weston headless-backend.so
  start_wayland /s
  wait_for "$patience" saver_shown || fail "no stars on black over the screen: $lit of $screen pixels lit"
  alive "$program" || fail "the saver ended: $(cat "$work/stderr")"
  kill -TERM "$program"
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after SIGTERM"
  no_messages "/s"
  ;;

wayland_ends_on_input)
  # Nested in Xvfb: the pointer stands in weston's window before each start; a jitter within
  # the slack ends nothing, each way of waking the screen ends the saver.
  start_x 640 480
  start_weston x11-backend.so
  for wake in "key space" "click 1" "click 3" "mousemove_relative -- 8 0"; do
    xdotool mousemove 320 240
    start_wayland /s
    # Its frame on screen: the saver is up and listening.
    wait_for "$patience" saver_shown || fail "no saver on the screen: $lit of $screen pixels lit"
    alive "$program" || fail "the saver ended before any input: $(cat "$work/stderr")"
    # The pauses are the test: nothing may end the saver in them.
    for step in "2 0" "-2 2" "2 -2" "-2 0"; do
      # shellcheck disable=SC2086
      xdotool mousemove_relative -- $step
      sleep 0.05
    done
    sleep 0.3
    alive "$program" || fail "a jitter ended the saver (before: $wake)"
    # shellcheck disable=SC2086
    xdotool $wake
    wait_exit "$program"
    ((status == 0)) || fail "exit status $status after: $wake"
    no_messages "$wake"
  done
  # The pointer is hidden over the saver: a null cursor set when it enters.
  xdotool mousemove 100 100
  WAYLAND_DEBUG=1 start_wayland /s
  wait_for "$patience" saver_shown || fail "no saver on the screen for the pointer: $lit of $screen pixels lit"
  xdotool mousemove_relative -- 1 1
  null_cursor() { grep -qE 'wl_pointer@[0-9]+\.set_cursor\([0-9]+, nil, 0, 0\)' "$work/stderr"; }
  wait_for "$patience" null_cursor || fail "no null cursor set over the saver"
  kill -TERM "$program"
  wait_exit "$program"
  ;;

wayland_dialog_and_x11_forms)
  start_weston headless-backend.so
  # The dialog, with and without an owner, runs without a word of the toolkit's; a signal
  # closes it as Cancel does.
  for form in "" "/c"; do
    # shellcheck disable=SC2086
    start_wayland $form
    sleep 1.5   # a second and a half of running without a word is what is checked
    alive "$program" || fail "'$form': the dialog ended: $(cat "$work/stderr")"
    kill -TERM "$program"
    wait_exit "$program"
    ((status == 0)) || fail "'$form': exit status $status after SIGTERM"
    no_messages "dialog '$form'"
  done
  # What draws in another program's window needs X11: one line each.
  for form in "/p 12345" "/l 12345" "--window-id 0x2a"; do
    # shellcheck disable=SC2086
    start_wayland $form
    wait_exit "$program"
    ((status == 2)) || fail "'$form': exit status $status, not 2"
    (($(wc -l <"$work/stderr") == 1)) && grep -q "^cosmoria: .*needs an X11 display" "$work/stderr" ||
      fail "'$form': not one line saying it needs X11: $(cat "$work/stderr")"
  done
  ;;

wayland_background_and_span_one_line)
  # weston offers no layer-shell: the background says so in one line; a scene over all
  # outputs needs X11.
  start_weston headless-backend.so
  for form in "-root" "--root --speed 10" "/s --span" "--root --span"; do
    # shellcheck disable=SC2086
    start_wayland $form
    wait_exit "$program"
    ((status == 2)) || fail "'$form': exit status $status, not 2"
    case $form in
    *--span*) want="^cosmoria: --span needs an X11 display" ;;
    *) want="^cosmoria: the desktop background needs a compositor with the layer-shell protocol (zwlr_layer_shell_v1)" ;;
    esac
    (($(wc -l <"$work/stderr") == 1)) && grep -q "$want" "$work/stderr" ||
      fail "'$form': not the one line expected: $(cat "$work/stderr")"
    [[ ! -s "$work/stdout" ]] || fail "'$form': printed on stdout"
  done
  ;;

chosen_platform_scale_one_line)
  # Qt's window, on a platform picked by hand for Qt, draws the screen's own pixels: a larger
  # --scale is one line, status 2 (X11 and the Wayland output draw the blocks).
  start_x 320 240
  for form in "/s --scale 2 --display-system qt" "--root --display-system qt --scale 3"; do
    # shellcheck disable=SC2086
    QT_QPA_PLATFORM=offscreen start_program $form
    wait_exit "$program"
    ((status == 2)) || fail "'$form': exit status $status, not 2"
    (($(wc -l <"$work/stderr") == 1)) && grep -q "^cosmoria: --scale [0-9] needs X11, the Wayland output or --render" "$work/stderr" ||
      fail "'$form': not one line about the scale: $(cat "$work/stderr")"
  done
  ;;

*)
  fail "no such case"
  ;;
esac
echo "ok: $case_name"
