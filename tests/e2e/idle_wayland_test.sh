#!/usr/bin/env bash
# End-to-end cases of the idle watch (cosmoria --idle 2) on Wayland: under sway headless, which
# tells idle time through KDE's idle protocol (keys typed through wtype's virtual keyboard, each
# output's picture taken with grim, an idle inhibitor held by tests/e2e/idle_inhibitor.c); under
# weston, which tells none; under mutter headless, whose idle monitor answers on the session bus
# (tests/e2e/mutter_session.sh: its pictures and its pointer).
#   idle_wayland_test.sh CASE
# Needs COSMORIA; the sway and mutter cases also PNG_CHECK, sway's IDLE_INHIBITOR, weston's
# PARTIAL_LIBSYSTEMD (tests/partial_libsystemd.cpp). As root, the sway and mutter sessions run
# as the user nobody, with a copy of the program it can read.
set -uo pipefail

case_name=${1:?usage: idle_wayland_test.sh CASE}
: "${COSMORIA:?}"

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/png_count.sh"

skip() {
  echo "skip ($case_name): $*"
  exit 77
}

# The watch is $program; the saver it starts is its child, a scene per output the saver's.
# saver: the saver's process id, empty while none runs.
saver() { pgrep -P "$program" || true; }
# scenes_of PID: the scenes of that saver, one a line.
scenes_of() { pgrep -P "$1" || true; }
# showing N: a saver runs with N scenes; sets shown_saver and shown_scenes to their ids.
showing() {
  shown_saver=$(saver)
  [[ -n $shown_saver ]] || return 1
  shown_scenes=$(scenes_of "$shown_saver" | tr '\n' ' ')
  (($(wc -w <<<"$shown_scenes") == $1))
}
no_saver() { [[ -z $(saver) ]]; }
a_saver() { [[ -n $(saver) ]]; }
# gone PID...: none of these processes runs any more.
gone() {
  local pid
  for pid in "$@"; do alive "$pid" && return 1; done
  return 0
}

# saver_comes_again SCENES STARS INPUT_UNTIL: the watch shows a saver with SCENES scenes within
# the patience, STARS (a command) sees its stars; INPUT_UNTIL COMMAND... gives input until
# COMMAND holds, which must end the saver, and for twice the idle time after it, with no saver
# meanwhile; the watch goes on and shows a new one after the next idle time; SIGTERM then ends
# the watch and its saver, status 0, with nothing said and no scene left.
saver_comes_again() {
  local scenes=$1 stars=$2 input_until=$3 first
  wait_for "$patience" showing "$scenes" ||
    fail "no saver with $scenes scenes within $((patience / 1000)) s: saver '$(saver)' $(tail -n3 "$work/stderr")"
  "$stars"
  first=$shown_saver
  $input_until no_saver || fail "input did not end the saver $first: $(tail -n3 "$work/stderr")"
  alive "$program" || fail "the watch ended with its saver: $(tail -n3 "$work/stderr")"
  wait_for "$patience" showing "$scenes" ||
    fail "no saver again within $((patience / 1000)) s after the input: saver '$(saver)'"
  [[ $shown_saver != "$first" ]] || fail "the same saver $first, not a new one"
  "$stars"
  kill -TERM "$program"
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after SIGTERM: $(cat "$work/stderr")"
  [[ ! -s "$work/stdout" && ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stdout" "$work/stderr")"
  # shellcheck disable=SC2086
  wait_for "$patience" gone $shown_saver $shown_scenes ||
    fail "the saver or a scene is left after SIGTERM: $shown_saver $shown_scenes"
}

# sway_session: sway headless with HEADLESS-1 640x480 and HEADLESS-2 800x600 side by side, and
# the program copied where the session's user reads it (tests/sway.sh).
sway_session() {
  : "${PNG_CHECK:?}" "${IDLE_INHIBITOR:?}"
  for tool in sway swaymsg grim wtype setpriv; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  source "$(dirname "${BASH_SOURCE[0]}")/../sway.sh"
  chmod 755 "$work"
  mkdir -p "$work/bin" "$work/shots" "$work/home"
  write_profile Speed=20 Random=0 NumGalaxy=3 Wrap=0 Erase=0 Cls=1
  cp "$COSMORIA" "$work/bin/cosmoria"
  cp "$IDLE_INHIBITOR" "$work/bin/idle_inhibitor"
  bin=$work/bin/cosmoria
  chmod -R a+rX "$work/bin" "$XDG_CONFIG_HOME"
  chown -R "$sway_owner" "$XDG_RUNTIME_DIR" "$work/shots" "$work/home" "$XDG_CONFIG_HOME"
  printf '%s\n' "output HEADLESS-1 resolution 640x480 position 0 0" \
    "output HEADLESS-2 resolution 800x600 position 640 0" >"$work/sway.conf"
  local up=0
  start_sway "$work/sway.conf" 2 "$work/sway.log" || up=$?
  started+=($sway_pid)
  ((up == 0)) || fail "sway did not start: $(tail -n3 "$work/sway.log")"
}
# sway_watch ARGS...: the program in the session as its user; sets program.
sway_watch() {
  sway_run --exec "$bin" "$@" >"$work/stdout" 2>"$work/stderr" &
  program=$!
  started+=($program)
}
# stars_on OUTPUT: grim's picture of the output shows stars and none of sway's grey (3f3f3f):
# a scene on black all over. Sets seen.
stars_on() {
  local picture=$work/shots/$1-$(date +%s%N).png lit grey
  sway_run grim -o "$1" "$picture" >>"$work/grim.log" 2>&1 || fail "grim took no picture of $1: $(tail -n2 "$work/grim.log")"
  count lit lit "$picture"
  count grey colour "$picture" 3f3f3f
  seen="$lit pixels lit, $grey of the desktop's grey"
  ((lit > 0 && grey == 0))
}
sway_stars() {
  local out
  for out in HEADLESS-1 HEADLESS-2; do
    wait_for "$patience" stars_on $out || fail "$out shows no scene on black within $((patience / 1000)) s: $seen"
  done
}
# keys_until COMMAND...: a key on a virtual keyboard once a second until COMMAND holds, then
# for four seconds more (twice the idle time), in which no saver may come; status 1 when COMMAND
# has not held within $patience ms. The first key comes a second after wtype's keyboard: one
# pressed at once lands in the keyboard's enter, which is no input (docs/wayland.md).
keys_until() {
  local keys=() i typist up=0
  for ((i = 0; i < patience / 1000 + 5; ++i)); do keys+=(-s 1000 a); done
  sway_run --exec wtype "${keys[@]}" >>"$work/wtype.log" 2>&1 &
  typist=$!
  started+=($typist)
  wait_for "$patience" "$@" || up=1
  ((up == 1)) || ! wait_for 4000 a_saver || fail "a saver came while keys were typed: $(saver)"
  kill "$typist" 2>/dev/null
  wait "$typist" 2>/dev/null
  return $up
}

# pointer_until COMMAND...: the pointer moved across the screen and back, a move a second, until
# COMMAND holds, then four moves more (for twice the idle time), in which no saver may come;
# status 1 when COMMAND has not held within $patience ms. A scene takes its pointer's first
# motion for where the pointer is, not for input.
pointer_until() {
  local i
  for ((i = 0; i < patience / 1000; ++i)); do
    move $((i % 2 == 0 ? 200 : -200)) 0
    wait_for 1000 "$@" && break
  done
  ((i < patience / 1000)) || return 1
  for ((i = 0; i < 4; ++i)); do
    move $((i % 2 == 0 ? 200 : -200)) 0
    ! wait_for 1000 a_saver || fail "a saver came while the pointer moved: $(saver)"
  done
}
mutter_stars() {
  shown Meta-0 $((1280 * 720))
  shown Meta-1 $((2560 * 1440))
}

case "$case_name" in
sway_saver_comes_again)
  # sway 1.7 offers KDE's idle protocol alone: a scene per output two seconds after the last
  # input, a key ends it, and it comes again.
  sway_session
  sway_watch --idle 2
  saver_comes_again 2 sway_stars keys_until
  ;;

sway_inhibitor_keeps_it_away)
  # A client holding an idle inhibitor on a shown surface, as a film player does: no saver while
  # it holds; once it ends, the saver comes after the idle time.
  sway_session
  sway_run --exec "$work/bin/idle_inhibitor" >"$work/inhibitor.log" 2>&1 &
  inhibitor=$!
  started+=($inhibitor)
  wait_for "$patience" grep -qx inhibiting "$work/inhibitor.log" || fail "no inhibitor: $(cat "$work/inhibitor.log")"
  sway_watch --idle 1
  # Five idle times without a saver.
  ! wait_for 5000 a_saver || fail "a saver started while an idle inhibitor was held"
  alive "$program" || fail "the watch ended: $(cat "$work/stderr")"
  kill "$inhibitor"
  wait "$inhibitor" 2>/dev/null
  wait_for "$patience" showing 2 || fail "no saver within $((patience / 1000)) s after the inhibitor ended"
  sway_stars
  kill -TERM "$program"
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after SIGTERM: $(cat "$work/stderr")"
  ;;

weston_no_idle_protocol)
  # weston tells no idle time, and has no GNOME monitor beside it: one line, status 2, whether
  # a session bus runs or not, or libsystemd (a stand-in without sd-bus's calls found first)
  # cannot be had, which is told as no bus.
  : "${PARTIAL_LIBSYSTEMD:?}"
  command -v weston >/dev/null || skip "weston is not installed"
  weston --backend=headless-backend.so --use-pixman --width=640 --height=480 --socket=cosmoria-idle \
    >"$work/weston.log" 2>&1 &
  started+=($!)
  wait_for "$patience" test -S "$XDG_RUNTIME_DIR/cosmoria-idle" || fail "weston did not start: $(tail -n3 "$work/weston.log")"
  dbus-daemon --session --address="unix:path=$work/bus" --nofork --nopidfile >"$work/bus.log" 2>&1 &
  started+=($!)
  wait_for "$patience" test -S "$work/bus" || fail "the session bus did not start: $(tail -n2 "$work/bus.log")"
  # BUS | LD_LIBRARY_PATH | WHAT THE LINE SAYS
  rows=("unix:path=$work/no-bus||no session bus to ask GNOME's idle monitor"
    "unix:path=$work/bus||no org.gnome.Mutter.IdleMonitor on the session bus"
    "unix:path=$work/bus|$(dirname "$PARTIAL_LIBSYSTEMD")|no session bus to ask GNOME's idle monitor")
  for row in "${rows[@]}"; do
    IFS='|' read -r address libraries says <<<"$row"
    what="bus $address${libraries:+, libraries first from $libraries}"
    env -u DISPLAY WAYLAND_DISPLAY=cosmoria-idle DBUS_SESSION_BUS_ADDRESS="$address" \
      ${libraries:+"LD_LIBRARY_PATH=$libraries"} "$COSMORIA" --idle 2 >"$work/stdout" 2>"$work/stderr" &
    program=$!
    started+=($program)
    wait_exit "$program"
    ((status == 2)) || fail "$what: status $status, not 2: $(cat "$work/stderr")"
    [[ ! -s "$work/stdout" && $(wc -l <"$work/stderr") == 1 ]] ||
      fail "$what: not one line: $(cat "$work/stdout" "$work/stderr")"
    grep -q "^cosmoria: this Wayland compositor tells no idle time (.*$says" "$work/stderr" ||
      fail "$what: the line does not say there is no idle time, $says: $(cat "$work/stderr")"
  done
  ;;

mutter_saver_comes_again)
  # mutter offers no Wayland idle protocol: GNOME's idle monitor tells the idle time, a pointer
  # moved ends the saver, and it comes again.
  : "${PNG_CHECK:?}"
  source "$(dirname "${BASH_SOURCE[0]}")/mutter_session.sh"
  start_session 1 1
  start_input
  start_saver --idle 2
  saver_comes_again 2 mutter_stars pointer_until
  ;;

*)
  fail "no such case"
  ;;
esac
echo "ok: $case_name"
