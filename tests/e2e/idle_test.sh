#!/usr/bin/env bash
# End-to-end cases of the idle watch (cosmoria --idle) on an Xvfb screen with a session bus of its
# own: the saver after the idle time, input ending it and the watch going on, inhibitions held
# over org.freedesktop.ScreenSaver (served by the watch), activity a player simulates, a lock
# screen, another saver daemon, SIGTERM. The bus's peers are tests/e2e/bus_peer.py.
#   idle_test.sh CASE
# Needs COSMORIA and XWD_CHECK; XSCREENSAVER_TREE (the daemon's package unpacked) for the case
# beside xscreensaver; PARTIAL_LIBSYSTEMD (tests/partial_libsystemd.cpp) for the one without sd-bus.
set -uo pipefail

case_name=${1:?usage: idle_test.sh CASE}
: "${COSMORIA:?}" "${XWD_CHECK:?}"

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

skip() {
  echo "skip ($case_name): $*"
  exit 77
}
for tool in dbus-daemon xdotool xwd xset; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
/usr/bin/python3 -c 'import dbus, dbus.service, gi.repository.GLib' 2>/dev/null || skip "python3 has no dbus or gi module"
peer=$(dirname "${BASH_SOURCE[0]}")/bus_peer.py

write_profile Speed=20 Random=0 NumGalaxy=3 Wrap=0 Erase=0 Cls=1
# The session bus is the case's own; the system bus none, so that the machine's logind is not
# asked (a lock screen is tested through GNOME's shield on the session bus).
start_bus() {
  dbus-daemon --session --address="unix:path=$work/bus" --nofork --nopidfile >"$work/bus.log" 2>&1 &
  started+=($!)
  wait_for "$patience" test -S "$work/bus" || fail "the session bus did not start: $(tail -n2 "$work/bus.log")"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-system-bus
}

# start_watch SECONDS: the watch in the background; sets watch.
start_watch() {
  "$COSMORIA" --idle "$1" >"$work/watch.out" 2>"$work/watch.err" &
  watch=$!
  started+=($watch)
}
# The saver the watch started, if one runs: sets saver.
saver_up() { saver=$(pgrep -P "$watch" | head -n1) && [[ -n $saver ]]; }
no_saver() { [[ -z $(pgrep -P "$watch") ]]; }
# shows: the screen holds the saver's stars and nothing but them and black.
shows() {
  local counts
  xwd -root -silent >"$work/shot.xwd" 2>/dev/null || return 1
  counts=$("$XWD_CHECK" "$work/shot.xwd" 0 0 640 480) || return 1
  seen=$counts
  [[ $counts =~ hue_in=([0-9]+)\ black_in=[0-9]+\ other_in=([0-9]+) ]] && ((BASH_REMATCH[1] > 0 && BASH_REMATCH[2] == 0))
}
# saver_comes: a saver starts and shows within the patience; sets saver.
saver_comes() {
  wait_for "$patience" saver_up || fail "no saver within $((patience / 1000)) s: $(tail -n2 "$work/watch.err")"
  seen=""
  wait_for "$patience" shows || fail "the saver shows no stars: ${seen:-no picture}"
}
# stays_away SECONDS WHY: no saver starts for that long (a sleep is the point: nothing may happen).
stays_away() {
  local end=$(($(now_ms) + $1 * 1000))
  while (($(now_ms) < end)); do
    no_saver || fail "a saver started $2"
    sleep 0.1
  done
}
# ends_both: SIGTERM to the watch ends it with 0, and its saver with it.
ends_both() {
  local left=${saver:-}
  kill -TERM "$watch"
  wait_exit "$watch"
  ((status == 0)) || fail "the watch's status after SIGTERM: $status: $(tail -n2 "$work/watch.err")"
  [[ -z $left ]] || wait_for "$patience" ended "$left" || fail "the saver outlived the watch"
}
# start_peer NAME ARGS...: bus_peer.py in the background, its input a pipe of ours; sets the
# variable NAME to its pid and NAME_in to the pipe's descriptor.
start_peer() {
  local name=$1
  shift
  mkfifo "$work/$name.in"
  # Without the other peers' pipes: a peer holding another's would keep it from seeing its end.
  (
    for f in "${peer_fds[@]}"; do eval "exec $f>&-"; done
    exec /usr/bin/python3 "$peer" "$@" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err"
  ) &
  printf -v "$name" '%s' $!
  started+=($!)
  exec {fd}>"$work/$name.in"
  printf -v "${name}_in" '%s' "$fd"
  peer_fds+=("$fd")
}
peer_fds=()
said() { grep -qx "$2" "$work/$1.out"; }
# serves: until the watch answers on org.freedesktop.ScreenSaver.
serves() {
  wait_for "$patience" /usr/bin/python3 "$peer" active >/dev/null 2>&1 ||
    fail "the watch serves no org.freedesktop.ScreenSaver"
}
# film_inhibits: a player holding an inhibition; sets film and film_in (start_peer).
film_inhibits() {
  start_peer film inhibit
  wait_for "$patience" said film held || fail "no inhibition: $(cat "$work/film.err")"
}

case "$case_name" in
idle_x11_cycle)
  # Idle: the saver; a move ends it and the watch goes on; idle again: a saver again; SIGTERM
  # ends both.
  start_x 640 480
  start_bus
  start_watch 2
  saver_comes
  first=$saver
  [[ $(tr '\0' ' ' <"/proc/$first/cmdline") == "cosmoria /s " ]] || fail "the saver runs as $(tr '\0' ' ' <"/proc/$first/cmdline")"
  [[ $(/usr/bin/python3 "$peer" active) == True ]] || fail "GetActive does not say the saver shows"
  xdotool mousemove 300 200
  wait_for "$patience" ended "$first" || fail "a move did not end the saver"
  alive "$watch" || fail "the watch ended with its saver: $(tail -n2 "$work/watch.err")"
  [[ $(/usr/bin/python3 "$peer" active) == False ]] || fail "GetActive says a saver shows after it ended"
  saver_comes
  [[ $saver != "$first" ]] || fail "the same saver"
  ends_both
  [[ ! -s "$work/watch.err" ]] || fail "the watch printed: $(cat "$work/watch.err")"
  ;;

idle_second_watch)
  # A second watch in the session (an autostart entry and a user service both on) says so and
  # ends with 0; the first goes on and brings the saver.
  start_x 640 480
  start_bus
  start_watch 2
  first=$watch
  wait_for "$patience" /usr/bin/python3 "$peer" active >/dev/null 2>&1 || fail "the first watch is not up"
  "$COSMORIA" --idle 2 >"$work/second.out" 2>"$work/second.err"
  status=$?
  ((status == 0)) || fail "the second watch's status: $status: $(cat "$work/second.err")"
  [[ $(cat "$work/second.err") == "cosmoria: an idle watch already runs in this session" ]] ||
    fail "the second watch said: $(cat "$work/second.err")"
  saver_comes
  ends_both
  ;;

idle_x11_inhibited)
  # A film's inhibition keeps the saver away, whoever else asks to end it; its player leaving
  # the bus ends it, and the saver comes an idle time later.
  start_x 640 480
  start_bus
  start_watch 2
  serves
  film_inhibits
  cookie=$(head -n1 "$work/film.out")
  stays_away 4 "while a film inhibits it"
  # Another peer may not end the film's inhibition.
  /usr/bin/python3 "$peer" uninhibit "$cookie" || fail "UnInhibit from another peer failed"
  stays_away 3 "after another peer's UnInhibit of the film's cookie"
  # The player ends without UnInhibit: leaving the bus ends its inhibition.
  eval "exec ${film_in}>&-"
  wait_for "$patience" ended "$film" || fail "the film did not end"
  t0=$(now_ms)
  saver_comes
  (($(now_ms) - t0 >= 1500)) || fail "the saver came at once after the inhibition, not an idle time later"
  ends_both
  ;;

idle_x11_name_taken_over)
  # A desktop's own service started after the watch takes org.freedesktop.ScreenSaver over: the
  # film's inhibition held with the watch still keeps the saver away, until the film leaves.
  start_x 640 480
  start_bus
  start_watch 2
  serves
  film_inhibits
  start_peer desktop take-name
  wait_for "$patience" said desktop ready || fail "the name was not taken over: $(cat "$work/desktop.err")"
  stays_away 4 "once another took the name over, the film still inhibiting it"
  eval "exec ${film_in}>&-"
  saver_comes
  ends_both
  ;;

idle_x11_released)
  # UnInhibit from the player itself ends its inhibition.
  start_x 640 480
  start_bus
  start_watch 2
  serves
  film_inhibits
  stays_away 3 "while a film inhibits it"
  echo release >&"$film_in"
  wait_for "$patience" said film released || fail "UnInhibit failed: $(cat "$work/film.err")"
  saver_comes
  alive "$film" || fail "the film ended"
  ends_both
  ;;

idle_x11_activity)
  # An old player's XResetScreenSaver (xset s reset) and a new one's SimulateUserActivity each
  # count as input: while either comes every half second, no saver. Each goes on for longer than
  # the idle time, which leaves room for a slow start of the command between two of them.
  start_x 640 480
  start_bus
  start_watch 3
  serves
  for way in "xset s reset" "/usr/bin/python3 $peer simulate"; do
    end=$(($(now_ms) + 5000))
    while (($(now_ms) < end)); do
      $way || fail "$way failed"
      no_saver || fail "a saver started while '$way' came every half second"
      sleep 0.5
    done
  done
  saver_comes
  ends_both
  ;;

idle_x11_locked)
  # Nothing over a lock screen (GNOME's shield on the session bus); once it is gone, the idle
  # session gets the saver.
  start_x 640 480
  start_bus
  start_peer shield lock-screen
  wait_for "$patience" said shield ready || fail "no shield: $(cat "$work/shield.err")"
  start_watch 2
  stays_away 4 "over the lock screen"
  echo unlock >&"$shield_in"
  wait_for "$patience" said shield unlocked || fail "the shield did not go"
  saver_comes
  ends_both
  ;;

idle_x11_logind_locked)
  # Nothing while logind says the session is locked (a locker of any desktop sets LockedHint);
  # once it says unlocked, the idle session gets the saver.
  start_x 640 480
  start_bus
  dbus-daemon --session --address="unix:path=$work/system_bus" --nofork --nopidfile >"$work/system_bus.log" 2>&1 &
  started+=($!)
  wait_for "$patience" test -S "$work/system_bus" || fail "the system bus did not start"
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system_bus
  start_peer login logind
  wait_for "$patience" said login ready || fail "no logind: $(cat "$work/login.err")"
  start_watch 2
  stays_away 4 "while the session is locked"
  echo unlock >&"$login_in"
  wait_for "$patience" said login unlocked || fail "logind did not unlock"
  saver_comes
  ends_both
  ;;

idle_x11_session_inhibited)
  # GNOME's session manager holds an idle inhibition (a GTK player's): no saver until it goes.
  start_x 640 480
  start_bus
  start_peer manager session-manager
  wait_for "$patience" said manager ready || fail "no session manager: $(cat "$work/manager.err")"
  start_watch 2
  stays_away 4 "while the session manager inhibits idleness"
  echo release >&"$manager_in"
  wait_for "$patience" said manager released || fail "the session manager did not release"
  saver_comes
  ends_both
  ;;

idle_x11_without_sd_bus)
  # A libsystemd without sd-bus's calls found first: the watch does as where no bus can be
  # reached, on the server's idle time alone. It serves no org.freedesktop.ScreenSaver, GNOME's
  # session manager's inhibition goes unheard, nothing is said, the library is let go, and
  # SIGTERM ends the watch with 0.
  : "${PARTIAL_LIBSYSTEMD:?}"
  start_x 640 480
  start_bus
  start_peer manager session-manager
  wait_for "$patience" said manager ready || fail "no session manager: $(cat "$work/manager.err")"
  LD_LIBRARY_PATH=$(dirname "$PARTIAL_LIBSYSTEMD") start_watch 2
  saver_comes
  ! /usr/bin/python3 "$peer" active >/dev/null 2>&1 || fail "the watch serves org.freedesktop.ScreenSaver"
  ! grep -q libsystemd "/proc/$watch/maps" || fail "the watch maps $(grep -o '/[^ ]*libsystemd[^ ]*' "/proc/$watch/maps" | sort -u)"
  ends_both
  [[ ! -s "$work/watch.err" ]] || fail "the watch printed: $(cat "$work/watch.err")"
  ;;

idle_beside_mate)
  # mate-screensaver starts its own savers: the watch says so and ends.
  command -v mate-screensaver >/dev/null || skip "mate-screensaver is not installed"
  start_x 640 480
  start_bus
  export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
  mate-screensaver --no-daemon >"$work/mate.log" 2>&1 &
  started+=($!)
  wait_for "$patience" mate-screensaver-command --query >/dev/null 2>&1 || fail "mate-screensaver did not come up: $(tail -n3 "$work/mate.log")"
  start_watch 2
  wait_exit "$watch"
  ((status == 2)) || fail "status $status beside mate-screensaver"
  [[ $(wc -l <"$work/watch.err") == 1 ]] && grep -q 'org.mate.ScreenSaver' "$work/watch.err" ||
    fail "not one line naming the daemon: $(cat "$work/watch.err")"
  ;;

idle_beside_xscreensaver)
  # xscreensaver marks the root window as its own: the watch says so and ends.
  [[ -n ${XSCREENSAVER_TREE:-} && -x $XSCREENSAVER_TREE/usr/bin/xscreensaver ]] || skip "no xscreensaver daemon unpacked"
  command -v setpriv >/dev/null || skip "setpriv is not installed"
  (($(id -u) == 0)) && as=(setpriv --reuid=65534 --regid=65534 --clear-groups) || as=()
  start_x 640 480
  chmod 755 "$work"
  mkdir -m 700 -p "$work/home"
  (($(id -u) == 0)) && chown 65534:65534 "$work/home"
  "${as[@]}" env -i HOME="$work/home" DISPLAY="$DISPLAY" PATH="$XSCREENSAVER_TREE/usr/bin:$XSCREENSAVER_TREE/usr/libexec/xscreensaver:/usr/bin:/bin" \
    xscreensaver --no-splash >"$work/xscreensaver.log" 2>&1 &
  started+=($!)
  answers() { "$XSCREENSAVER_TREE/usr/bin/xscreensaver-command" -time >/dev/null 2>&1; }
  wait_for "$patience" answers || fail "xscreensaver did not come up: $(tail -n3 "$work/xscreensaver.log")"
  start_watch 2
  wait_exit "$watch"
  ((status == 2)) || fail "status $status beside xscreensaver"
  [[ $(wc -l <"$work/watch.err") == 1 ]] && grep -q 'xscreensaver' "$work/watch.err" ||
    fail "not one line naming the daemon: $(cat "$work/watch.err")"
  ;;

idle_server_saver_warned)
  # The server's own screen saver at or before the watch's time would cover the saver: said once,
  # and the watch goes on; set past it (or off), nothing is said.
  start_x 640 480
  start_bus
  xset s 5 0
  start_watch 5
  wait_for "$patience" grep -q "xset s off" "$work/watch.err" || fail "no word of the server's screen saver"
  [[ $(wc -l <"$work/watch.err") == 1 ]] || fail "more than one line: $(cat "$work/watch.err")"
  alive "$watch" || fail "the watch ended"
  ends_both
  xset s 7 0
  start_watch 5
  wait_for "$patience" /usr/bin/python3 "$peer" active >/dev/null 2>&1 || fail "the watch is not up"
  [[ ! -s "$work/watch.err" ]] || fail "said with the server's saver past the watch's time: $(cat "$work/watch.err")"
  ends_both
  ;;

idle_no_display)
  # Neither display: one line, status 2, at once.
  env -u DISPLAY -u WAYLAND_DISPLAY "$COSMORIA" --idle 2 >"$work/watch.out" 2>"$work/watch.err"
  status=$?
  ((status == 2)) || fail "status $status without a display"
  [[ $(wc -l <"$work/watch.err") == 1 && ! -s "$work/watch.out" ]] || fail "not one line: $(cat "$work/watch.err")"
  ;;

*)
  fail "no such case"
  ;;
esac
echo "ok: $case_name"
