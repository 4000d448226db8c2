#!/usr/bin/env bash
# End-to-end cases of the settings dialog on a real X server: each case starts its own Xvfb,
# runs the built program in the configuration mode, finds the dialog by its caption, works it
# with xdotool keys and clicks as a person would, and reads the profile it saved; the last case
# then runs the saver full screen and checks on a screenshot that it used what was saved.
#   dialog_test.sh CASE [ARGUMENT]
# Needs COSMORIA and XWD_CHECK (paths of the built program and the screenshot counter), ROOT_SHOT
# and PNG_CHECK (the screen as the server holds it, and its counter), and for the killed save
# SLOW_SYNC (the built slow-disk interposer, slow_sync.cpp).
set -uo pipefail

case_name=${1:?usage: dialog_test.sh CASE}
: "${COSMORIA:?}" "${XWD_CHECK:?}" "${ROOT_SHOT:?}" "${PNG_CHECK:?}"

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
profile="$XDG_CONFIG_HOME/cosmoria/control.ini"
# A home of its own: the dialog works on the line of ~/.xscreensaver when it lists Cosmoria,
# and must never touch the user's.
export HOME="$work/home"
mkdir -p "$HOME"

screen_w=800
screen_h=600

# find_dialog: waits for the visible dialog window; sets dialog, and its place and size.
find_dialog() {
  dialog=$(find_window 10 --name '^Cosmoria Configuration$') || fail "no dialog window appeared: $(cat "$work/stderr")"
  local info
  info=$(xwininfo -id "$dialog")
  dialog_x=$(sed -n 's/.*Absolute upper-left X: *\(-*[0-9]*\).*/\1/p' <<<"$info")
  dialog_y=$(sed -n 's/.*Absolute upper-left Y: *\(-*[0-9]*\).*/\1/p' <<<"$info")
  dialog_w=$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<<"$info")
  dialog_h=$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<<"$info")
  # The dialog is 197 x 145 dialog units: 4 horizontal and 8 vertical units a base unit.
  ((dialog_w > 197 && dialog_h > 145)) || fail "a dialog of ${dialog_w}x${dialog_h} pixels"
}

# click_at X Y: a click at a point given in dialog units. The server queues input in order, so
# what comes next needs no pause; whatever is read back afterwards is waited for.
click_at() {
  xdotool mousemove --window "$dialog" $((($1 * dialog_w + 98) / 197)) $((($2 * dialog_h + 72) / 145)) click 1
}

keys() { xdotool key --delay 60 "$@"; }

# shown WINDOW: the window is mapped; hidden WINDOW: it is not (or is no more).
shown() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
hidden() { ! shown "$1"; }

# The profile's lines of our section, without the header, as one line each.
saved() { sed -n '/^\[Screen Saver.Cosmoria\]/,/^\[/{/^\[/d;p}' "$profile"; }

expect_saved() {
  local want
  want=$(printf '%s\n' "$@")
  [[ "$(saved)" == "$want" ]] || fail "saved $(saved | tr '\n' ' '), wanted $*"
}

# The window's WM_TRANSIENT_FOR, as a number (0: none).
transient_for() {
  local id
  id=$(xprop -id "$1" WM_TRANSIENT_FOR | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  echo $((${id:-0}))
}

# star_pixels: sets stars to the number of star-coloured pixels on screen. It runs in this shell,
# never in a command substitution, so that a screenshot or a count that did not come ends the
# case saying so.
star_pixels() {
  xwd -root -silent >"$work/shot.xwd" || fail "xwd took no screenshot"
  local counts
  counts=$("$XWD_CHECK" "$work/shot.xwd" 0 0 $screen_w $screen_h) || fail "xwd_check failed"
  stars=$(sed -n 's/.*\bhue_in=\([0-9]*\).*/\1/p' <<<"$counts")
  [[ $stars =~ ^[0-9]+$ ]] || fail "xwd_check printed no star count: '$counts'"
}
drawn() { star_pixels && ((stars > 0)); }

# box_drawn X Y W H: most of that rectangle of the screen is not black; sets lit. The screen is
# read as the server holds it (root_shot): xwd -root shows a window stacked over another of its
# own client black where no window manager frames them.
box_drawn() {
  "$ROOT_SHOT" "$work/screen.ppm" || fail "root_shot took no picture"
  lit=$("$PNG_CHECK" lit "$work/screen.ppm" "$@") || fail "png_check could not count"
  ((lit * 2 > $3 * $4))
}

# stars_after_a_while: the saver full screen for a few seconds of drawing; sets stars to the
# number of star-coloured pixels on screen then.
stars_after_a_while() {
  start_program /s
  wait_for "$patience" drawn || fail "the saver drew nothing in $((patience / 1000)) s: $(cat "$work/stderr")"
  sleep 3   # three seconds of drawing: what trails leave standing is what is counted
  alive "$program" || fail "the saver ended: $(cat "$work/stderr")"
  star_pixels
  kill -TERM "$program"
  wait_exit "$program"
}

case "$case_name" in
settings_saved_by_keys_and_clicks)
  start_x "$screen_w" "$screen_h"
  start_program /c
  find_dialog
  # Focus starts on the speed bar: three steps slower (thumb 80 -> 77: Speed 23).
  click_at 97 115   # on the icon: the pointer is over the dialog, the focus stays put
  keys Left Left Left
  # Tab to Random and clear it; Tab to the galaxy field (its text is selected) and type 5.
  keys Tab space Tab 5
  # Alt+M lands on Trails (Wrap-Around is no tab stop); tick it.
  keys alt+m space
  # Wrap-Around with the mouse, on its box.
  click_at 15 91
  # One click on the bar's right arrow: one step faster (Speed 22).
  click_at 121 28
  keys Return
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after OK: $(cat "$work/stderr")"
  [[ ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stderr")"
  expect_saved Speed=22 Random=0 NumGalaxy=5 StarSize=1 Wrap=1 Erase=1 Cls=1
  [[ "$(head -n1 "$profile")" == "[Screen Saver.Cosmoria]" ]] || fail "no section header first"

  # Opened again, it shows what was saved; Cancel after changes leaves the file as it is.
  cp "$profile" "$work/before"
  start_program /c
  find_dialog
  click_at 97 115
  keys End Home Right Tab space alt+g space
  click_at 164 47   # Defaults
  keys Escape
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after Escape"
  cmp -s "$profile" "$work/before" || fail "Cancel changed the profile: $(saved | tr '\n' ' ')"
  ;;

owned_by_the_focused_window)
  start_x "$screen_w" "$screen_h"
  xlogo -geometry 300x200+420+300 &
  started+=($!)
  logo=$(timeout 10 xdotool search --sync --onlyvisible --name '^xlogo$' | head -n1)
  [[ -n "$logo" ]] || fail "no xlogo window"
  xdotool windowfocus --sync "$logo"
  start_program /c
  find_dialog
  (($(transient_for "$dialog") == logo)) || fail "WM_TRANSIENT_FOR is $(transient_for "$dialog"), not $logo"
  # Centred on its owner (570, 400), within what the frame-less server allows.
  cx=$((dialog_x + dialog_w / 2))
  cy=$((dialog_y + dialog_h / 2))
  ((cx > 560 && cx < 580 && cy > 390 && cy < 410)) || fail "centred at $cx,$cy, not on its owner"
  click_at 97 115
  keys Escape
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after Escape"
  [[ ! -e "$profile" ]] || fail "Cancel wrote a profile"

  # Without /c (an empty command line) there is no owner: centred on the screen.
  start_program
  find_dialog
  (($(transient_for "$dialog") != logo)) || fail "the ownerless dialog is kept above xlogo"
  cx=$((dialog_x + dialog_w / 2))
  cy=$((dialog_y + dialog_h / 2))
  ((cx > screen_w / 2 - 10 && cx < screen_w / 2 + 10 && cy > screen_h / 2 - 10 && cy < screen_h / 2 + 10)) ||
    fail "centred at $cx,$cy, not on the screen"
  click_at 97 115
  keys Return
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after OK"
  expect_saved Speed=20 Random=1 NumGalaxy=3 StarSize=1 Wrap=0 Erase=0 Cls=1
  ;;

a_failed_save_is_told)
  # A file where the profile's folder should be: nothing can be saved.
  mkdir -p "$XDG_CONFIG_HOME"
  echo "not a folder" >"$XDG_CONFIG_HOME/cosmoria"
  start_x "$screen_w" "$screen_h"
  start_program /c
  find_dialog
  click_at 97 115
  keys Return
  box=$(find_window 10 --name '^Cosmoria$') || fail "no message box after a failed save"
  # On the screen, the box over its dialog shows its text and its button on its light face, not
  # a black rectangle (no window manager frames it here).
  box_area=$(xwininfo -id "$box" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
  # shellcheck disable=SC2086
  wait_for "$patience" box_drawn $box_area || fail "the box at $box_area shows only $lit lit pixels on the screen"
  keys Return   # the box's OK
  wait_for "$patience" hidden "$box" || fail "the box stayed after its OK"
  sleep 0.3   # the dialog must stay open: nothing may end it in this time
  alive "$program" || fail "the dialog ended although nothing was saved"
  xdotool search --onlyvisible --name '^Cosmoria Configuration$' >/dev/null || fail "the dialog is gone"
  click_at 97 115
  keys Escape
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after Cancel"
  [[ "$(cat "$XDG_CONFIG_HOME/cosmoria")" == "not a folder" ]] || fail "the file in the way was changed"
  ;;

no_display)
  for display in "" ":99"; do
    if [[ -z "$display" ]]; then
      env -u DISPLAY "$COSMORIA" /c >"$work/stdout" 2>"$work/stderr"
    else
      DISPLAY=$display "$COSMORIA" /c >"$work/stdout" 2>"$work/stderr"
    fi
    status=$?
    ((status == 2)) || fail "DISPLAY='$display': exit status $status, not 2"
    (($(wc -l <"$work/stderr") == 1)) || fail "DISPLAY='$display': not one line: $(cat "$work/stderr")"
    grep -q "no display for the settings dialog" "$work/stderr" || fail "unclear: $(cat "$work/stderr")"
  done
  [[ ! -e "$profile" ]] || fail "a profile was written"
  ;;

saver_uses_what_was_saved)
  start_x "$screen_w" "$screen_h"
  # Trails on, a fixed count of three galaxies, through the dialog.
  start_program /c
  find_dialog
  click_at 97 115
  keys Tab space Tab 3 alt+m space Return
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after OK"
  expect_saved Speed=20 Random=0 NumGalaxy=3 StarSize=1 Wrap=0 Erase=1 Cls=1
  stars_after_a_while
  with_trails=$stars

  # And off again: the dialog opens with Trails ticked; Space clears it.
  start_program /c
  find_dialog
  click_at 97 115
  keys alt+m space Return
  wait_exit "$program"
  expect_saved Speed=20 Random=0 NumGalaxy=3 StarSize=1 Wrap=0 Erase=0 Cls=1
  stars_after_a_while
  without=$stars
  echo "star-coloured pixels after 3 s: $with_trails with trails, $without without"
  # Three disks hold at most 3 x 349 stars; trails leave thousands of pixels standing.
  ((without > 0 && without <= 3 * 349)) || fail "$without star pixels without trails"
  ((with_trails > 5 * without)) || fail "trails on: $with_trails star pixels, hardly more than $without"
  ;;

xscreensaver_line)
  # ~/.xscreensaver lists Cosmoria, wrapped over three lines as the daemon's settings program
  # writes a long entry, and selected: the dialog opens with what that line runs, not with the
  # profile's values, and its OK writes the same into the profile and into the line, which
  # keeps its other words; every other byte of the list stays.
  list=$HOME/.xscreensaver
  {
    printf '%s\n' 'mode:		one' 'selected:	1' 'programs:								      \'
    printf '%s\n' '				maze --root				    \n\'
    printf '%s\n' '				cosmoria --root --defaults --galaxies 5	      \'
    printf '%s\n' '				  --trails --speed 30     \'
    printf '%s\n' '				  --scale 2				    \n\'
    printf '%s\n' '				qix --root				    \n\' '' '' 'pointerPollTime:	0:00:05'
  } >"$list"
  # entry_is ARGUMENTS: the list is what it was, with Cosmoria's entry on one line running these.
  entry_is() {
    local want
    want=$( {
      printf '%s\n' 'mode:		one' 'selected:	1' 'programs:								      \'
      printf '%s\n' '				maze --root				    \n\'
      printf '%s\n' "				cosmoria $1				    \\n\\"
      printf '%s\n' '				qix --root				    \n\' '' '' 'pointerPollTime:	0:00:05'
    })
    [[ "$(cat "$list")" == "$want" ]] || fail "the list is now: $(cat -A "$list")"
  }
  write_profile Speed=50 Random=1 NumGalaxy=3 StarSize=1 Wrap=1 Erase=0 Cls=0
  start_x "$screen_w" "$screen_h"
  # OK at once: what the dialog showed is what it saves.
  start_program /c
  find_dialog
  click_at 97 115
  keys Return
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after OK: $(cat "$work/stderr")"
  [[ ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stderr")"
  expect_saved Speed=30 Random=0 NumGalaxy=5 StarSize=1 Wrap=0 Erase=1 Cls=1
  entry_is "--root --defaults --scale 2 --speed 30 --galaxies 5 --trails"

  # Trails off, the random number of galaxies back on, two steps faster (Speed 28): the line
  # says what is not the default.
  start_program /c
  find_dialog
  click_at 97 115
  keys Right Right Tab space alt+m space Return
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after OK: $(cat "$work/stderr")"
  expect_saved Speed=28 Random=1 NumGalaxy=5 StarSize=1 Wrap=0 Erase=0 Cls=1
  entry_is "--root --defaults --scale 2 --speed 28"

  # Cancel writes neither.
  cp "$list" "$work/list-before"
  cp "$profile" "$work/profile-before"
  start_program /c
  find_dialog
  click_at 97 115
  keys Tab space alt+m space Escape
  wait_exit "$program"
  cmp -s "$list" "$work/list-before" && cmp -s "$profile" "$work/profile-before" || fail "Cancel wrote"
  ;;

killed_during_a_slow_save)
  # A disk whose every flush takes 10 ms; each run kills the dialog with SIGKILL a moment after
  # OK (FLUSHES 0), or inside the first or the second flush of its save (1, 2: the slow disk's
  # log shows how far the save has come). The profile must then hold the old seven values or
  # the new seven, the rest of the file as it was, and the next save must leave no temporary
  # file behind.
  #   dialog_test.sh killed_during_a_slow_save FLUSHES
  : "${SLOW_SYNC:?}"
  syncs=${2:?usage: dialog_test.sh killed_during_a_slow_save FLUSHES}
  folder=$XDG_CONFIG_HOME/cosmoria
  mkdir -p "$folder"
  printf '%s\n' "; the user's note" "[Desktop]" "Pattern=(None)" "[Screen Saver.Cosmoria]" Speed=50 Random=0 \
    NumGalaxy=5 StarSize=1 Wrap=1 Erase=1 Cls=0 "[Last]" "x = 1" >"$work/old"
  sed -e 's/^Speed=50$/Speed=20/; s/^Random=0$/Random=1/; s/^NumGalaxy=5$/NumGalaxy=3/' \
    -e 's/^Wrap=1$/Wrap=0/; s/^Erase=1$/Erase=0/; s/^Cls=0$/Cls=1/' "$work/old" >"$work/new"
  temporaries() { find "$folder" -maxdepth 1 -name '.control.ini.*' | wc -l; }
  no_dialog() { ! xdotool search --onlyvisible --name '^Cosmoria Configuration$' >/dev/null; }
  dialog_gone() { wait_for "$patience" no_dialog || fail "the killed dialog's window stayed"; }
  start_x "$screen_w" "$screen_h"
  tally=""
  for ((run = 0; run < 4; ++run)); do
    cp "$work/old" "$profile"
    LD_PRELOAD=$SLOW_SYNC SLOW_SYNC_LOG=$work/syncs start_program /c
    find_dialog
    click_at 164 47   # Defaults
    rm -f "$work/syncs"
    # The pointer onto OK first: the click alone returns at once (no delay after it).
    xdotool mousemove --window "$dialog" $(((164 * dialog_w + 98) / 197)) $(((12 * dialog_h + 72) / 145))
    xdotool click --delay 1 1
    # Polled each millisecond, not through wait_for: the kill must come within the next flush.
    begun=${EPOCHREALTIME//[!0-9]/}
    while :; do
      lines=()
      [[ -e "$work/syncs" ]] && mapfile -t lines <"$work/syncs"
      ((${#lines[@]} >= syncs)) && break
      ((${EPOCHREALTIME//[!0-9]/} - begun < patience * 1000)) ||
        fail "run $run: the save came to no flush $syncs in $((patience / 1000)) s"
      sleep 0.001
    done
    sleep "0.00$((RANDOM % 10))"   # a random moment within the next flush is the test
    kill -KILL "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    if cmp -s "$profile" "$work/old"; then
      outcome=old
    elif cmp -s "$profile" "$work/new"; then
      outcome=new
    else
      fail "run $run (killed after $syncs flushes) left a mixed file: $(tr '\n' ' ' <"$profile")"
    fi
    tally+=" $outcome+$(temporaries)"
    dialog_gone

    # The next save, of the values the file holds now: it changes no byte but sweeps.
    cp "$profile" "$work/killed"
    start_program /c
    find_dialog
    keys Return
    wait_exit "$program"
    ((status == 0)) || fail "exit status $status after OK: $(cat "$work/stderr")"
    cmp -s "$profile" "$work/killed" || fail "the next save changed the file: $(tr '\n' ' ' <"$profile")"
    (($(temporaries) == 0)) || fail "run $run: a temporary file outlived the next save"
    dialog_gone
  done
  echo "outcome+temporaries left by each kill:$tally"
  ;;

signal_cancels)
  # SIGTERM and SIGINT close the dialog as Cancel does: exit 0, the profile untouched. After
  # changes made in the dialog; while the box of a failed save is open; before the dialog
  # is even shown.
  start_x "$screen_w" "$screen_h"
  mkdir -p "$XDG_CONFIG_HOME/cosmoria"
  printf '; kept as it is\n[Screen Saver.Cosmoria]\nSpeed=40\nRandom=0\nNumGalaxy=5\n' >"$profile"
  cp "$profile" "$work/before"
  for row in "TERM changed" "INT box" "TERM at_once"; do
    read -r signal when <<<"$row"
    if [[ $when == box ]]; then
      # The profile's folder turned into a file: the save fails and says so in a box.
      mv "$XDG_CONFIG_HOME/cosmoria" "$work/folder"
      echo "not a folder" >"$XDG_CONFIG_HOME/cosmoria"
    fi
    start_program /c
    if [[ $when == at_once ]]; then
      sleep 0.05   # the signal while the program starts, before a window: the point of this row
    else
      find_dialog
      click_at 97 115
      keys Left Left Tab space Tab 7 alt+m space
      if [[ $when == box ]]; then
        keys Return
        find_window 10 --name '^Cosmoria$' >/dev/null || fail "no box after a failed save"
      fi
    fi
    kill -"$signal" "$program"
    wait_exit "$program"
    ((status == 0)) || fail "SIG$signal ($when): exit status $status, not 0"
    [[ ! -s "$work/stderr" ]] || fail "SIG$signal ($when): printed: $(cat "$work/stderr")"
    if [[ $when == box ]]; then
      [[ "$(cat "$XDG_CONFIG_HOME/cosmoria")" == "not a folder" ]] || fail "the file in the way was changed"
      rm "$XDG_CONFIG_HOME/cosmoria"
      mv "$work/folder" "$XDG_CONFIG_HOME/cosmoria"
    fi
    cmp -s "$profile" "$work/before" || fail "SIG$signal ($when) changed the profile: $(cat "$profile")"
    [[ $(ls "$XDG_CONFIG_HOME/cosmoria") == "control.ini" ]] || fail "files beside the profile: $(ls "$XDG_CONFIG_HOME/cosmoria")"
  done
  ;;

saver_message_box)
  # The saver program loads no toolkit: its message box (a refused saver window, "No memory for
  # pallette") is the toolkit program's, in a process of its own. Its caption as given, one
  # OK; answered, or closed by SIGTERM, it ends with 0 and says nothing; without a display it
  # shows nothing and ends with 2, so that the saver says the text in one line instead.
  toolkit="$(dirname "$COSMORIA")/cosmoria-qt"
  start_x "$screen_w" "$screen_h"
  for how in ok TERM; do
    "$toolkit" --message-box Cosmoria "No memory for pallette" >"$work/stdout" 2>"$work/stderr" &
    program=$!
    started+=($program)
    box=$(find_window 10 --name '^Cosmoria$') || fail "$how: no message box: $(cat "$work/stderr")"
    if [[ $how == ok ]]; then keys Return; else kill -TERM "$program"; fi
    wait_exit "$program"
    ((status == 0)) || fail "$how: exit status $status, not 0"
    [[ ! -s "$work/stderr" && ! -s "$work/stdout" ]] || fail "$how: printed: $(cat "$work/stdout" "$work/stderr")"
    wait_for "$patience" hidden "$box" || fail "$how: the box stayed"
  done
  env -u DISPLAY "$toolkit" --message-box Cosmoria "No memory for pallette" >"$work/stdout" 2>"$work/stderr"
  status=$?
  ((status == 2)) || fail "no display: exit status $status, not 2"
  ;;

*)
  fail "no such case"
  ;;
esac
echo "ok: $case_name"
