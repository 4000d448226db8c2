#!/usr/bin/env bash
# End-to-end cases of the saver on a real X server: each case starts its own Xvfb (the display
# number chosen by the server, so cases can run side by side), drives the built program with
# xdotool and signals, and looks at xwd screenshots.
#   display_test.sh CASE [PART]   (a case in parts runs one part, so the parts go side by side)
# Needs COSMORIA, PARENT_WINDOW and XWD_CHECK (paths of the built program and test helpers),
# PRESENT_CHECK for the presents read back, and SILENT_SOCKET for a compositor that never answers.
set -uo pipefail

case_name=${1:?usage: display_test.sh CASE}
: "${COSMORIA:?}" "${PARENT_WINDOW:?}" "${XWD_CHECK:?}"

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# A profile with a known scene size: three galaxies, 20 ms ticks, no trails.
scene=(Speed=20 Random=0 NumGalaxy=3 StarSize=1 Wrap=0 Erase=0 Cls=1)

# start_saver ARGS...: the program in the background; sets saver.
start_saver() {
  start_program "$@"
  saver=$program
}

# shot X Y W H [X2 Y2 | --blocks N]: a screenshot of the root window counted by xwd_check; sets
# counts to its line. It runs in this shell, never in a command substitution, so that a
# screenshot that failed, or a line without the counts asked for, ends the case saying so.
shot() {
  xwd -root -silent >"$work/shot.xwd" || fail "xwd took no screenshot"
  counts=$("$XWD_CHECK" "$work/shot.xwd" "$@") || fail "xwd_check $* failed"
  local want='^hue_in=[0-9]+ black_in=[0-9]+ other_in=[0-9]+ hue_out=[0-9]+ black_out=[0-9]+ other_out=[0-9]+'
  if [[ ${5:-} == --blocks ]]; then want+=' lit=[0-9]+ mixed=[0-9]+'; elif [[ -n ${5:-} ]]; then want+=' alike=[0-9]+'; fi
  [[ $counts =~ $want$ ]] || fail "xwd_check $* printed '$counts', not the counts asked for"
}

# count NAME COUNTS: the number NAME in a line of shot's.
count() { sed -n "s/.*\b$1=\([0-9]*\).*/\1/p" <<<"$2"; }

# wait_drawn X Y W H: until a screenshot shows star colours in that rectangle.
wait_drawn() {
  wait_for "$patience" drawn "$@" || fail "no star colours in $* within $((patience / 1000)) s: $(cat "$work/stderr")"
}
drawn() { shot "$@" && (($(count hue_in "$counts") > 0)); }
# covered X Y W H: nothing but black and the palette shows there.
covered() { shot "$@" && (($(count other_in "$counts") == 0)); }
# bare X Y W H: neither star colours nor black show there: what the saver drew is gone.
bare() { shot "$@" && (($(count hue_in "$counts") + $(count black_in "$counts") == 0)); }

# start_parent X Y W H: an X window made by the test's own client; sets parent and parent_pid.
start_parent() {
  coproc PARENT { exec "$PARENT_WINDOW" "$@"; }
  parent_pid=$PARENT_PID
  started+=($parent_pid)
  read -r -t $((patience / 1000)) parent <&"${PARENT[0]}" || fail "parent_window printed no id"
}

screen_w=640
screen_h=480

# two_monitors W H [server options]: a screen of two monitors of W x H side by side, as RandR
# reports them.
two_monitors() {
  start_x $(($1 * 2)) "$2" "${@:3}"
  xrandr --setmonitor A "$1/169x$2/127+0+0" screen >/dev/null || fail "xrandr --setmonitor A failed"
  xrandr --setmonitor B "$1/169x$2/127+$1+0" none >/dev/null || fail "xrandr --setmonitor B failed"
  # No session bus to start: no helper process of the toolkit's joins the saver's.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
}

# children_of PID: the saver's own processes under it, one a line, in the order they were
# started: by process id, which wraps around at pid_max (ids far apart: the low ones came after
# the wrap), so monitor 1's process comes first even across a wrap.
children_of() {
  local max
  max=$(cat /proc/sys/kernel/pid_max)
  pgrep -P "$1" | sort -n | awk -v max="$max" '
    { pid[NR] = $1 }
    END {
      wrapped = NR > 1 && pid[NR] - pid[1] > max / 2
      for (i = 1; i <= NR; ++i) if (!wrapped || pid[i] > max / 2) print pid[i]
      if (wrapped) for (i = 1; i <= NR; ++i) if (pid[i] <= max / 2) print pid[i]
    }'
}

# gone PID...: each has ended (a zombie not yet reaped by whoever adopted it counts as ended).
gone() {
  local pid
  for pid in "$@"; do
    ps -o stat= -p "$pid" 2>/dev/null | grep -qv Z && return 1
  done
  return 0
}

# wait_gone PID...: fails when one of them is still there $patience ms later.
wait_gone() {
  wait_for "$patience" gone "$@" || fail "processes still running $patience ms later: $*"
}

# scenes_anew N OLD...: the saver has N processes under it, none of them one of OLD.
scenes_anew() {
  local want=$1 kid old
  shift
  mapfile -t now < <(children_of "$saver")
  ((${#now[@]} == want)) || return 1
  for kid in "${now[@]}"; do
    for old in "$@"; do [[ $kid != "$old" ]] || return 1; done
  done
}

# windows_are LIST: the windows named Cosmoria are these (see cosmoria_windows), blank-separated.
windows_are() { [[ $(cosmoria_windows | tr '\n' ' ') == "$1 " ]]; }
# no_windows_left WHAT: waits until no window named Cosmoria is left (the server may take its
# time to destroy the windows of a client that ended); fails saying WHAT.
no_windows_left() { wait_for "$patience" no_windows || fail "windows left $1: $(cosmoria_windows | tr '\n' ' ')"; }

no_windows() { [[ -z $(cosmoria_windows) ]]; }

# Windows named Cosmoria: "WIDTHxHEIGHT+X+Y" a line, sorted.
cosmoria_windows() { xwininfo -root -children | sed -n 's/.*"Cosmoria": ([^)]*)  *\([0-9x+-]*\) .*/\1/p' | sort; }

# wait_viewable N: until N windows named Cosmoria are mapped.
wait_viewable() {
  wait_for "$patience" viewable "$1" || fail "not $1 Cosmoria windows shown: $(cosmoria_windows | tr '\n' ' ')"
}
# viewable N: N windows named Cosmoria are mapped.
viewable() {
  local id shown=0
  for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "Cosmoria":.*/\1/p'); do
    xwininfo -id "$id" | grep -q IsViewable && shown=$((shown + 1))
  done
  ((shown == $1))
}

# Bus processes (dbus-launch, dbus-daemon) for this display, one pid a line, leaving out those
# in $old_buses (left by earlier runs for a display of the same number).
buses_of_display() {
  local pid
  for pid in $(pgrep -x 'dbus-launch|dbus-daemon'); do
    [[ " ${old_buses:-} " == *" $pid "* ]] && continue
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && echo "$pid"
  done
}

# activity PID: "WRITES SWITCHES" so far: the process's write calls (each tick's present is
# written to the X server) and the voluntary context switches of all its threads (each wakeup).
activity() {
  local writes switches
  writes=$(sed -n 's/^syscw: //p' "/proc/$1/io")
  switches=$(cat /proc/"$1"/task/*/status | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s }')
  echo "$writes $switches"
}
# activity_over PID SECONDS: the writes and switches within that time.
activity_over() {
  local w0 s0 w1 s1
  read -r w0 s0 < <(activity "$1")
  sleep "$2"  # the time measured
  read -r w1 s1 < <(activity "$1")
  echo "$((w1 - w0)) $((s1 - s0))"
}
# writes_of PID...: the write calls of these processes so far, added up.
writes_of() {
  local pid sum=0 writes
  for pid in "$@"; do
    writes=$(sed -n 's/^syscw: //p' "/proc/$pid/io" 2>/dev/null)
    sum=$((sum + ${writes:-0}))
  done
  echo "$sum"
}
# wait_writes N WHAT PID...: waits until these processes have made N more write calls (each tick
# presented is one at least); fails saying WHAT when they have not, or one of them ended.
wait_writes() {
  local want=$1 what=$2 from pid
  shift 2
  from=$(writes_of "$@")
  written() {
    for pid in "$@"; do alive "$pid" || return 0; done
    (($(writes_of "$@") - from >= want))
  }
  wait_for "$patience" written "$@" ||
    fail "$what: $(($(writes_of "$@") - from)) writes in $((patience / 1000)) s, not $want"
  for pid in "$@"; do alive "$pid" || fail "$what ended: $(cat "$work/stderr")"; done
}

# top_windows: how many windows the root has.
top_windows() { xwininfo -root -children | grep -c '^ *0x'; }
top_windows_are() { (($(top_windows) == $1)); }
# windows_back_to N: waits until the root has N windows again (the server may take its time to
# destroy those of a client that ended); fails when it has not.
windows_back_to() {
  wait_for "$patience" top_windows_are "$1" || fail "windows left behind: $1 before, $(top_windows) after"
}

# stacking: the root's children as "ID NAME" (NAME empty for a window without one), the top
# first, as xwininfo lists them.
stacking() {
  xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "\([^"]*\)".*/\1 \2/p; s/^ *\(0x[0-9a-f]*\) (has no name).*/\1 /p'
}

# The system calls that wait on descriptors (poll, ppoll) on this machine, as
# /proc/PID/syscall numbers them.
case $(uname -m) in
x86_64) poll_calls="7 271" ;;
aarch64 | arm64) poll_calls="73" ;;
*) poll_calls="" ;;
esac
# waits_on_server PID: the process waits in poll on one descriptor alone: its connection to the
# display server, to write to it or for its answer (xcb and libwayland wait so). The saver's own
# loop waits on its signal pipe beside the connection, never on one descriptor.
waits_on_server() {
  local call list fds rest
  read -r call list fds rest 2>/dev/null <"/proc/$1/syscall" || return 1
  [[ $call =~ ^[0-9]+$ && $fds == 0x* ]] || return 1
  [[ -z $poll_calls || " $poll_calls " == *" $call "* ]] && ((fds == 1))
}
# stopped PID: the process is stopped (by SIGSTOP), as ps tells it.
stopped() { [[ $(ps -o stat= -p "$1" 2>/dev/null) == T* ]]; }

case "$case_name" in
fullscreen_shows_stars)
  start_x $screen_w $screen_h
  write_profile "${scene[@]}"
  # Also on a scaled screen: the window is in device pixels and still covers everything.
  for scale in 1 2 1.5; do
    QT_SCALE_FACTOR=$scale start_saver /s
    wait_drawn 0 0 $screen_w $screen_h
    alive "$saver" || fail "scale $scale: the saver ended: $(cat "$work/stderr")"
    shot 0 0 $screen_w $screen_h
    (($(count other_in "$counts") == 0)) || fail "scale $scale: colours neither black nor of the palette: $counts"
    geometry=$(xwininfo -root -children | grep '"Cosmoria"') || fail "scale $scale: no window named Cosmoria"
    [[ "$geometry" == *" ${screen_w}x${screen_h}+0+0 "* ]] || fail "scale $scale: not covering the screen: $geometry"
    kill -TERM "$saver"
    wait_exit "$saver"
    ((status == 0)) || fail "scale $scale: exit status $status after SIGTERM"
    [[ ! -s "$work/stdout" ]] || fail "scale $scale: printed on stdout: $(cat "$work/stdout")"
  done
  ;;

fullscreen_stays_on_top)
  start_x $screen_w $screen_h
  write_profile "${scene[@]}"
  start_saver /s
  wait_drawn 0 0 $screen_w $screen_h
  # Another client maps a grey window above everything; the saver raises itself over it.
  start_parent 100 100 200 150 808080
  wait_for "$patience" covered 0 0 $screen_w $screen_h || fail "the other window shows above the saver: $counts"
  (($(count hue_in "$counts") > 0)) || fail "no star colours on screen: $counts"
  alive "$saver" || fail "the saver ended: $(cat "$work/stderr")"
  kill -TERM "$saver"
  wait_exit "$saver"
  ((status == 0)) || fail "exit status $status after SIGTERM"
  ;;

unsupported_visual)
  # A 16-bit screen: refused in one line, in both modes, with no window left behind.
  depth=16 start_x $screen_w $screen_h
  write_profile "${scene[@]}"
  start_parent 0 0 100 100
  before=$(top_windows)
  for args in "/s" "/p $parent"; do
    # shellcheck disable=SC2086
    start_saver $args
    wait_exit "$saver"
    ((status == 2)) || fail "$args on a 16-bit screen: exit status $status, not 2"
    (($(wc -l <"$work/stderr") == 1)) || fail "$args: not one line on stderr: $(cat "$work/stderr")"
    grep -q "pixel format is not supported" "$work/stderr" || fail "$args: unclear message: $(cat "$work/stderr")"
  done
  windows_back_to "$before"
  ;;

fullscreen_ends_on_input)
  start_x $screen_w $screen_h
  write_profile "${scene[@]}"
  # Each way of waking the screen, on a fresh saver; before it, a jitter that must not wake it.
  # The moves are measured from where the pointer was at the start, which moves 20 and 6
  # pixels along the way.
  # The first move comes with no jitter before it: its very first move event is already 8
  # pixels from where the pointer stood, so only a saver that knows the start position ends.
  for input in "mousemove_relative -- 8 0" "key space" "mousemove_relative -- 20 0" "mousemove_relative -- 0 -6" \
    "click 1" "click 3" "click 2"; do
    start_saver /s
    # Its first frame on screen: the saver is up and listening.
    wait_drawn 0 0 $screen_w $screen_h
    alive "$saver" || fail "the saver ended before any input: $(cat "$work/stderr")"
    [[ "$input" == "mousemove_relative -- 8 0" ]] && jitter=() || jitter=("2 0" "-2 2" "4 -2" "-4 0")
    # Through (2,0), (0,2) and (4,0) back to where the pointer was: never past the slack. Each
    # step its own event, and then 0.4 s in which nothing may end the saver: these pauses are
    # what is tested.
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
    wait_exit "$saver"
    ((status == 0)) || fail "exit status $status after: $input"
    echo "$input ended the saver in $(($(now_ms) - begin)) ms"
    [[ ! -s "$work/stdout" ]] || fail "printed on stdout: $(cat "$work/stdout")"
  done
  ;;

fullscreen_ends_on_signal)
  start_x $screen_w $screen_h
  write_profile "${scene[@]}"
  for signal in TERM INT; do
    start_saver /s
    wait_viewable 1
    alive "$saver" || fail "the saver ended by itself: $(cat "$work/stderr")"
    kill -"$signal" "$saver"
    wait_exit "$saver"
    ((status == 0)) || fail "exit status $status after SIG$signal"
  done
  ;;

preview_draws_inside_and_survives_input)
  # A white root: anything drawn outside the parent shows.
  start_x $screen_w $screen_h -wr
  write_profile "${scene[@]}"
  start_parent 100 50 320 240 ffffff
  start_saver /p "$parent"
  wait_drawn 100 50 320 240
  alive "$saver" || fail "the preview ended: $(cat "$work/stderr")"
  shot 100 50 320 240
  (($(count other_in "$counts") == 0)) || fail "the parent is not covered by the preview: $counts"
  (($(count hue_out "$counts") + $(count black_out "$counts") == 0)) || fail "drawn outside the parent: $counts"
  xdotool mousemove 200 150 sleep 0.1 mousemove 20 20 sleep 0.1 mousemove 260 170 click 1 key space
  sleep 0.5   # nothing may happen in this time: the preview ignores input
  alive "$saver" || fail "input ended the preview"
  kill -TERM "$saver"
  wait_exit "$saver"
  ((status == 0)) || fail "exit status $status after SIGTERM"
  [[ ! -s "$work/stdout" ]] || fail "printed on stdout: $(cat "$work/stdout")"
  ;;

preview_ends_with_parent)
  start_x $screen_w $screen_h
  write_profile "${scene[@]}"
  # The parent destroyed while its client stays, then the parent's client ending.
  for how in USR1 TERM; do
    start_parent 10 10 200 150
    start_saver /p "$parent"
    wait_drawn 10 10 200 150
    alive "$saver" || fail "the preview ended early: $(cat "$work/stderr")"
    kill -"$how" "$parent_pid"
    wait_exit "$saver"
    ((status == 0)) || fail "exit status $status after the parent went away (SIG$how to its client)"
    [[ ! -s "$work/stderr" ]] || fail "messages when the parent went away: $(cat "$work/stderr")"
    kill -TERM "$parent_pid" 2>/dev/null
    wait "$parent_pid" 2>/dev/null
  done
  ;;

preview_ends_on_signal)
  start_x $screen_w $screen_h
  write_profile "${scene[@]}"
  start_parent 0 0 160 120
  for form in "/p $parent" "/l $parent" "-window-id $parent" "/P:$(printf '0x%x' "$parent")"; do
    for signal in TERM INT; do
      # shellcheck disable=SC2086
      start_saver $form
      wait_drawn 0 0 160 120
      alive "$saver" || fail "'$form' did not run: $(cat "$work/stderr")"
      kill -"$signal" "$saver"
      wait_exit "$saver"
      ((status == 0)) || fail "'$form': exit status $status after SIG$signal"
    done
  done
  ;;

preview_bad_window_id)
  start_x $screen_w $screen_h
  write_profile "${scene[@]}"
  before=$(top_windows)
  # An id that names nothing, and one that names a pixmap: one message, the id as it was given.
  start_parent pixmap
  for id in 12345 0x7ffffff0 "$parent" "$(printf '0x%X' "$parent")"; do
    for form in "/p $id" "--window-id $id"; do
      # shellcheck disable=SC2086  # the form is words
      start_saver $form
      wait_exit "$saver"
      ((status == 2)) || fail "$form: exit status $status, not 2"
      (($(wc -l <"$work/stderr") == 1)) || fail "$form: not one line on stderr: $(cat "$work/stderr")"
      [[ $(cat "$work/stderr") == "cosmoria: there is no window $id on the display $DISPLAY" ]] ||
        fail "$form: unclear message: $(cat "$work/stderr")"
      [[ ! -s "$work/stdout" ]] || fail "$form: printed on stdout"
    done
  done
  windows_back_to "$before"
  ;;

root_uses_xscreensaver_window)
  start_x $screen_w $screen_h -wr
  write_profile "${scene[@]}"
  start_parent 200 100 240 180 ffffff
  XSCREENSAVER_WINDOW=$(printf '0x%x' "$parent") start_saver -root
  wait_drawn 200 100 240 180
  alive "$saver" || fail "-root ended: $(cat "$work/stderr")"
  shot 200 100 240 180
  (($(count hue_out "$counts") + $(count black_out "$counts") == 0)) || fail "drawn outside the window: $counts"
  kill -TERM "$saver"
  wait_exit "$saver"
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
      wait_exit "$saver"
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
    sleep "0.$(printf '%03d' "$ms")"   # the random moment is the test
    kill -KILL "$server"
    wait "$server" 2>/dev/null
    wait_exit "$program"
    said=$(cat "$work/stderr")
    ((status == 2)) || fail "${args[*]}, server killed after $ms ms: exit status $status, not 2: $said"
    (($(wc -l <"$work/stderr") == 1)) && [[ $said == cosmoria:* ]] ||
      fail "${args[*]}, server killed after $ms ms: not one cosmoria line: $said"
    [[ ! -s "$work/stdout" ]] || fail "${args[*]}: printed on stdout"
  done
  unset XSCREENSAVER_WINDOW
  ;;

monitors_each_own_scene)
  # Two monitors: a window and a scene each, in its own process; SIGTERM to the parent ends all.
  two_monitors 640 480
  write_profile "${scene[@]}"
  start_saver /s
  wait_viewable 2
  wait_drawn 0 0 640 480
  wait_drawn 640 0 640 480
  alive "$saver" || fail "the saver ended: $(cat "$work/stderr")"
  [[ $(cosmoria_windows | tr '\n' ' ') == "640x480+0+0 640x480+640+0 " ]] ||
    fail "not a window per monitor: $(cosmoria_windows | tr '\n' ' ')"
  mapfile -t kids < <(children_of "$saver")
  ((${#kids[@]} == 2)) || fail "not one process per monitor: ${kids[*]}"
  for half in "0 0" "640 0"; do
    # shellcheck disable=SC2086
    shot $half 640 480
    (($(count hue_in "$counts") > 0)) || fail "a monitor shows no stars: $counts"
    (($(count other_in "$counts") == 0)) || fail "a monitor is not covered: $counts"
  done
  # A scene and its copy share nearly every lit cell; two scenes of their own only a few.
  shot 0 0 640 480 640 0
  alike=$(count alike "$counts")
  ((alike < 50)) || fail "the monitors show one scene twice ($alike% alike)"
  # Another client maps a grey window across both monitors; both scenes rise above it.
  start_parent 500 100 300 200 808080
  wait_for "$patience" covered 0 0 1280 480 || fail "the other window shows above the scenes: $counts"
  kill -TERM "$parent_pid"
  wait "$parent_pid" 2>/dev/null
  kill -TERM "$saver"
  wait_exit "$saver"
  ((status == 0)) || fail "exit status $status after SIGTERM"
  wait_gone "${kids[@]}"
  no_windows_left "after SIGTERM"
  [[ ! -s "$work/stdout" && ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stdout" "$work/stderr")"
  # The parent killed outright: the scenes go with it, windows and processes.
  start_saver /s
  wait_viewable 2
  mapfile -t kids < <(children_of "$saver")
  ((${#kids[@]} == 2)) || fail "not one process per monitor: ${kids[*]}"
  kill -KILL "$saver"
  wait "$saver" 2>/dev/null
  wait_gone "${kids[@]}"
  no_windows_left "after SIGKILL"
  ;;

monitors_input_ends_all)
  # Where the pointer stands | what wakes the screen: on either monitor, any input ends both.
  two_monitors 640 480
  write_profile "${scene[@]}"
  for input in "160 240|key space" "900 240|key Escape" "900 240|click 1" "160 240|click 3" \
    "900 240|mousemove_relative -- 8 0" "160 240|mousemove_relative -- 0 -6"; do
    IFS='|' read -r at wake <<<"$input"
    # shellcheck disable=SC2086
    xdotool mousemove $at
    start_saver /s
    wait_viewable 2
    wait_drawn 0 0 640 480
    wait_drawn 640 0 640 480
    mapfile -t kids < <(children_of "$saver")
    ((${#kids[@]} == 2)) || fail "not one process per monitor: ${kids[*]}"
    # A jitter within the slack, measured from where the pointer stood, ends nothing (the
    # pauses are the test: nothing may happen in them).
    for step in "2 0" "-2 2" "4 -2" "-4 0"; do
      # shellcheck disable=SC2086
      xdotool mousemove_relative -- $step
      sleep 0.05
    done
    sleep 0.2
    alive "$saver" || fail "a jitter ended the saver (pointer at $at)"
    # shellcheck disable=SC2086
    xdotool $wake
    wait_exit "$saver"
    ((status == 0)) || fail "exit status $status after '$wake' at $at"
    wait_gone "${kids[@]}"
    no_windows_left "after '$wake'"
  done
  ;;

monitors_span)
  # --span: today's one window and one scene over both monitors, in one process.
  two_monitors 640 480
  write_profile "${scene[@]}"
  start_saver /s --span
  wait_viewable 1
  wait_drawn 0 0 1280 480
  [[ $(cosmoria_windows) == "1280x480+0+0" ]] || fail "not one window over both: $(cosmoria_windows | tr '\n' ' ')"
  [[ -z $(children_of "$saver") ]] || fail "processes under the spanning saver: $(children_of "$saver")"
  shot 0 0 1280 480
  (($(count hue_in "$counts") > 0)) || fail "no stars: $counts"
  xdotool key space
  wait_exit "$saver"
  ((status == 0)) || fail "exit status $status after a key"
  ;;

background_on_root)
  # A white root: whatever the background leaves undrawn, or leaves behind, shows.
  two_monitors 640 480 -wr
  write_profile "${scene[@]}"
  xdotool mousemove 100 100
  start_saver -root
  wait_drawn 0 0 640 480
  wait_drawn 640 0 640 480
  alive "$saver" || fail "-root ended: $(cat "$work/stderr")"
  [[ -z $(cosmoria_windows) ]] || fail "-root made windows: $(cosmoria_windows)"
  mapfile -t kids < <(children_of "$saver")
  ((${#kids[@]} == 2)) || fail "not one process per monitor: ${kids[*]}"
  for half in "0 0" "640 0"; do
    # shellcheck disable=SC2086
    shot $half 640 480
    (($(count hue_in "$counts") > 0)) || fail "a monitor's background shows no stars: $counts"
    (($(count other_in "$counts") == 0)) || fail "a monitor's background is not drawn all over: $counts"
  done
  shot 0 0 640 480 640 0
  alike=$(count alike "$counts")
  ((alike < 50)) || fail "the monitors show one scene twice ($alike% alike)"
  # The desktop's input is not ours: keys, buttons and moves end nothing.
  xdotool key space click 1 mousemove 900 300 click 3 key Escape
  sleep 0.5   # nothing may happen in this time
  alive "$saver" || fail "input ended the background"
  kill -TERM "$saver"
  wait_exit "$saver"
  ((status == 0)) || fail "exit status $status after SIGTERM"
  wait_gone "${kids[@]}"
  wait_for "$patience" bare 0 0 1280 480 || fail "the root was not given back: $counts"
  [[ ! -s "$work/stdout" && ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stdout" "$work/stderr")"
  # --span: one scene over the whole root, in one process.
  start_saver -root --span
  wait_drawn 0 0 1280 480
  [[ -z $(children_of "$saver") ]] || fail "processes under the spanning background: $(children_of "$saver")"
  shot 0 0 1280 480
  (($(count hue_in "$counts") > 0 && $(count other_in "$counts") == 0)) || fail "--span: not drawn all over: $counts"
  kill -TERM "$saver"
  wait_exit "$saver"
  ((status == 0)) || fail "--span: exit status $status after SIGTERM"
  # One monitor: its scene on the root as well, and SIGTERM ends it.
  start_x 320 240 -wr
  start_saver -root
  wait_drawn 0 0 320 240
  shot 0 0 320 240
  (($(count hue_in "$counts") > 0 && $(count other_in "$counts") == 0)) || fail "one monitor: not drawn all over: $counts"
  kill -TERM "$saver"
  wait_exit "$saver"
  ((status == 0)) || fail "one monitor: exit status $status after SIGTERM"
  ;;

monitors_change_while_running)
  # A monitor removed, then added again, while each whole-screen form runs: every scene starts
  # again on the new layout, and nothing ends.
  two_monitors 640 480
  write_profile "${scene[@]}"
  for form in /s -root; do
    xdotool mousemove 100 100
    start_saver $form
    wait_drawn 0 0 640 480
    wait_drawn 640 0 640 480
    mapfile -t kids < <(children_of "$saver")
    ((${#kids[@]} == 2)) || fail "$form: not one process per monitor: ${kids[*]}"
    # The layout is read again at the latest two seconds after a change.
    xrandr --delmonitor B >/dev/null
    wait_for "$patience" scenes_anew 1 "${kids[@]}" ||
      fail "$form: not one new process for the one monitor left: $(children_of "$saver" | tr '\n' ' ')"
    [[ $form == -root ]] || wait_for "$patience" windows_are "640x480+0+0" || fail "$form: windows $(cosmoria_windows)"
    alive "$saver" || fail "$form ended when a monitor went: $(cat "$work/stderr")"
    mapfile -t kids < <(children_of "$saver")
    xrandr --setmonitor B 640/169x480/127+640+0 none >/dev/null
    wait_for "$patience" scenes_anew 2 "${kids[@]}" ||
      fail "$form: not a new process per monitor again: $(children_of "$saver" | tr '\n' ' ')"
    alive "$saver" || fail "$form ended when a monitor came: $(cat "$work/stderr")"
    mapfile -t kids < <(children_of "$saver")
    wait_drawn 640 0 640 480
    kill -TERM "$saver"
    wait_exit "$saver"
    ((status == 0)) || fail "$form: exit status $status after SIGTERM"
    wait_gone "${kids[@]}"
    [[ ! -s "$work/stderr" ]] || fail "$form: messages: $(cat "$work/stderr")"
  done
  ;;

monitors_failures_one_line)
  # What fails on every monitor is said once: a pixel format refused, and the server killed at
  # a random moment of the first 1.5 s (while the parent lays out, forks, or the scenes run).
  # Exit 2, and no process of the saver left.
  for form in /s -root; do
    depth=16 two_monitors 320 240
    server=${started[-1]}
    start_saver $form
    wait_exit "$saver"
    ((status == 2)) || fail "$form on a 16-bit screen: exit status $status, not 2"
    (($(wc -l <"$work/stderr") == 1)) && grep -q "pixel format is not supported" "$work/stderr" ||
      fail "$form on a 16-bit screen: not one clear line: $(cat "$work/stderr")"
    no_windows_left "by $form on a 16-bit screen"
    kill -KILL "$server"
    wait "$server" 2>/dev/null
  done
  for ((i = 0; i < 8; ++i)); do
    form=$( ((i % 2)) && echo -root || echo /s)
    two_monitors 320 240
    server=${started[-1]}
    write_profile "${scene[@]}"
    start_saver $form
    ms=$((RANDOM % 1500))
    sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"   # the random moment is the test
    mapfile -t kids < <(children_of "$saver")
    kill -KILL "$server"
    wait "$server" 2>/dev/null
    wait_exit "$saver"
    said=$(cat "$work/stderr")
    ((status == 2)) || fail "$form, server killed after $ms ms: exit status $status, not 2: $said"
    (($(wc -l <"$work/stderr") == 1)) && [[ $said == cosmoria:* ]] ||
      fail "$form, server killed after $ms ms: not one cosmoria line: $said"
    ((${#kids[@]} == 0)) || wait_gone "${kids[@]}"
  done
  ;;

background_under_compositing_manager)
  # With a compositing manager running (picom, which shows nothing drawn on the root window):
  # the background's windows, one per monitor, of the desktop type and below every other window,
  # show stars on both monitors, and none inside a client window mapped over them.
  command -v picom >/dev/null || fail "picom is not installed (scripts/setup installs it)"
  two_monitors 640 480 -wr
  write_profile "${scene[@]}"
  picom --backend xrender --config /dev/null >"$work/picom.log" 2>&1 &
  started+=($!)
  wait_for "$patience" sh -c 'xwininfo -root -children | grep -q "\"picom\""' || fail "picom did not start: $(cat "$work/picom.log")"
  start_saver -root
  wait_drawn 0 0 640 480
  wait_drawn 640 0 640 480
  mapfile -t backgrounds < <(stacking | sed -n 's/ Cosmoria background$//p')
  ((${#backgrounds[@]} == 2)) || fail "not a background window per monitor: $(stacking | tr '\n' ';')"
  for id in "${backgrounds[@]}"; do
    props=$(xprop -id "$id" _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_DESKTOP)
    for want in "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DESKTOP" "_NET_WM_STATE_BELOW" \
      "_NET_WM_STATE_SKIP_TASKBAR" "_NET_WM_STATE_SKIP_PAGER" "_NET_WM_STATE_STICKY" "_NET_WM_DESKTOP(CARDINAL) = 4294967295"; do
      grep -qF "$want" <<<"$props" || fail "window $id lacks $want: $props"
    done
  done
  # A client's window mapped over the background (grey): it shows whole, the stars around it.
  start_parent 400 100 300 200 808080
  parent_hex=$(printf '0x%x' "$parent")
  # The compositing manager shows it once it has drawn it.
  wait_for "$patience" bare 400 100 300 200 || fail "stars inside the client's window: $counts"
  sleep 0.5  # the background may not come up over it in this time
  [[ $(stacking | tail -n2 | sed 's/^[^ ]* //' | sort -u) == "Cosmoria background" ]] ||
    fail "the backgrounds are not the lowest windows: $(stacking | tr '\n' ';')"
  [[ $(stacking | grep -n "^$parent_hex " | cut -d: -f1) -lt $(stacking | grep -n 'Cosmoria background' | head -n1 | cut -d: -f1) ]] ||
    fail "the client's window is not above the backgrounds: $(stacking | tr '\n' ';')"
  bare 400 100 300 200 || fail "stars inside the client's window after a while: $counts"
  wait_drawn 0 0 400 480
  wait_drawn 700 0 580 480
  # The desktop's input is not ours: a click on the background ends nothing.
  xdotool mousemove 900 300 click 1 key space
  sleep 0.3  # nothing may happen in this time
  alive "$saver" || fail "input ended the background"
  kill -TERM "$saver"
  wait_exit "$saver"
  ((status == 0)) || fail "exit status $status after SIGTERM"
  no_backgrounds() { ! stacking | grep -q 'Cosmoria background'; }
  wait_for "$patience" no_backgrounds || fail "background windows left: $(stacking | tr '\n' ';')"
  [[ ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stderr")"
  ;;

given_windows_on_two_monitors_differ)
  # Savers started together, each in a window of its own on its own monitor (as a daemon
  # starts one per monitor): two encounters, not one twice.
  two_monitors 640 480
  write_profile "${scene[@]}"
  for try in 1 2 3; do
    start_parent 0 0 320 240 ffffff
    first=$parent first_pid=$parent_pid
    start_parent 640 0 320 240 ffffff
    second=$parent second_pid=$parent_pid
    before=$(date +%s)
    XSCREENSAVER_WINDOW=$first "$COSMORIA" --root 2>>"$work/stderr" &
    one=$!
    XSCREENSAVER_WINDOW=$second "$COSMORIA" --root 2>>"$work/stderr" &
    two=$!
    after=$(date +%s)
    started+=($one $two)
    wait_drawn 0 0 320 240
    wait_drawn 640 0 320 240
    shot 0 0 320 240 640 0
    alike=$(count alike "$counts")
    kill -TERM "$one" "$two" "$first_pid" "$second_pid"
    wait "$one" "$two" "$first_pid" "$second_pid" 2>/dev/null
    # Started across a second's change, their clocks differ anyway: again.
    ((before == after)) && break
  done
  ((before == after)) || fail "never started two savers within one second"
  # One encounter twice shares nearly every lit cell, two of their own only a few.
  ((alike <= 40)) || fail "the two monitors' windows show one encounter ($alike% alike)"
  [[ ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stderr")"
  ;;

preview_follows_parent_size)
  # The parent grown from 400x300 to 800x600, then shrunk to 300x200: the preview's window
  # takes each size and stars come in all of it, the new part too.
  start_x 1000 700 -wr
  write_profile "${scene[@]}"
  start_parent 0 0 400 300 ffffff
  start_saver /p "$parent"
  wait_drawn 0 0 400 300
  preview_size() { xwininfo -tree -id "$parent" | sed -n 's/.*"Cosmoria preview": ([^)]*)  *\([0-9]*x[0-9]*\)+.*/\1/p'; }
  for size in 800x600 300x200; do
    w=${size%x*} h=${size#*x}
    xdotool windowsize "$parent" "$w" "$h"
    preview_is() { [[ $(preview_size) == "$1" ]]; }
    wait_for "$patience" preview_is "$size" || fail "the preview is $(preview_size), not $size"
    # Stars in the part the 400x300 window did not have.
    ((w > 400)) && wait_drawn 400 300 $((w - 400)) $((h - 300))
    wait_drawn 0 0 "$w" "$h"
    wait_for "$patience" covered 0 0 "$w" "$h" || fail "$size: the parent shows through: $counts"
    alive "$saver" || fail "the preview ended at $size: $(cat "$work/stderr")"
  done
  kill -TERM "$saver"
  wait_exit "$saver"
  ((status == 0)) || fail "exit status $status after SIGTERM"
  [[ ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stderr")"
  ;;

no_session_bus_left)
  # Without a session bus, as in a session started with startx: no bus process is started for
  # the display, while the saver runs or after, in any mode that draws.
  two_monitors 640 480
  unset DBUS_SESSION_BUS_ADDRESS
  write_profile "${scene[@]}"
  start_parent 0 0 320 240
  for form in "/p $parent" "-root" "/s" "-root --span"; do
    old_buses=$(pgrep -x 'dbus-launch|dbus-daemon' | tr '\n' ' ')
    # shellcheck disable=SC2086
    start_saver $form
    # The preview in the parent; the others on the second monitor, where no window covers them.
    if [[ $form == /p* ]]; then wait_drawn 0 0 320 240; else wait_drawn 640 0 640 480; fi
    buses=$(buses_of_display)
    kill -TERM "$saver"
    wait_exit "$saver"
    ((status == 0)) || fail "$form: exit status $status after SIGTERM"
    sleep 0.3  # a bus started late would show in this time
    [[ -z $buses$(buses_of_display) ]] || fail "$form: bus processes for the display: $buses $(buses_of_display)"
  done
  ;;

libsystemd_not_mapped)
  # Drawing talks no D-Bus: no process of the saver maps libsystemd (nor what it brings), on one
  # monitor, over two (their parent and a scene each) or spanning them, with a session bus there.
  two_monitors 640 480
  dbus-daemon --session --address="unix:path=$work/bus" --nofork --nopidfile >"$work/bus.log" 2>&1 &
  started+=($!)
  wait_for "$patience" test -S "$work/bus" || fail "the session bus did not start: $(tail -n2 "$work/bus.log")"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
  write_profile "${scene[@]}"
  for form in "/s" "/s --span" "-root"; do
    # shellcheck disable=SC2086
    start_saver $form
    wait_drawn 640 0 640 480
    for pid in "$saver" $(children_of "$saver"); do
      mapped=$(grep -o '/[^ ]*libsystemd[^ ]*' "/proc/$pid/maps" | sort -u) || true
      [[ -z $mapped ]] || fail "$form: process $pid maps $mapped"
    done
    kill -TERM "$saver"
    wait_exit "$saver"
    ((status == 0)) || fail "$form: exit status $status after SIGTERM"
  done
  ;;

quiet_without_runtime_folder)
  # A session without XDG_RUNTIME_DIR (startx, no login manager): each mode that draws says
  # nothing of it, runs, and ends with 0 on SIGTERM.
  start_x $screen_w $screen_h
  write_profile "${scene[@]}"
  start_parent 0 0 320 240
  for form in "/p $parent" "/s" "-root"; do
    # shellcheck disable=SC2086
    (unset XDG_RUNTIME_DIR && exec "$COSMORIA" $form) >"$work/stdout" 2>"$work/stderr" &
    saver=$!
    started+=($saver)
    if [[ $form == /p* ]]; then wait_drawn 0 0 320 240; else wait_drawn 400 300 200 150; fi
    kill -TERM "$saver"
    wait_exit "$saver"
    ((status == 0)) || fail "$form: exit status $status after SIGTERM"
    [[ ! -s "$work/stderr" ]] || fail "$form: said on stderr: $(cat "$work/stderr")"
  done
  ;;

preview_pauses_while_covered)
  # What hides the preview | whether it still ticks. Wholly covered or with its parent unmapped
  # it makes no tick and no wakeup; partly covered, or shown again, it ticks. PART: covered,
  # part (partly covered) or unmapped.
  part=${2:?usage: display_test.sh preview_pauses_while_covered covered|part|unmapped}
  case $part in
  covered) steps=("cover 50 50 420 340|no" "uncover|yes") ;;
  part) steps=("cover 0 0 200 200|yes" "uncover|yes") ;;
  unmapped) steps=("unmap|no" "map|yes") ;;
  *) fail "no part $part" ;;
  esac
  start_x $screen_w $screen_h
  write_profile "${scene[@]}"
  start_parent 100 100 320 240 ffffff
  shown_in=$parent
  start_saver /p "$shown_in"
  wait_drawn 100 100 320 240
  wait_writes 10 "uncovered" "$saver"
  # quiet_awhile: no write and no wakeup for half a second, as a saver that has had the server's
  # notice and paused.
  quiet_awhile() {
    read -r writes switches < <(activity_over "$saver" 0.5)
    ((writes == 0 && switches == 0))
  }
  for entry in "${steps[@]}"; do
    IFS='|' read -r what ticks <<<"$entry"
    case $what in
    cover*)
      # shellcheck disable=SC2086
      start_parent ${what#cover } 808080
      cover=$parent_pid
      ;;
    uncover) kill -TERM "$cover" && wait "$cover" 2>/dev/null ;;
    unmap) xdotool windowunmap "$shown_in" ;;
    map) xdotool windowmap "$shown_in" ;;
    esac
    if [[ $ticks == no ]]; then
      # Once the server's notice has reached it and it paused, three seconds in which nothing may
      # happen: no tick and no wakeup.
      wait_for "$patience" quiet_awhile ||
        fail "$what: never paused: still $writes writes and $switches wakeups in half a second"
      read -r writes switches < <(activity_over "$saver" 3)
      ((writes == 0 && switches == 0)) || fail "$what: $writes writes and $switches wakeups in 3 s"
      echo "$what: no write, no wakeup in 3 s"
    else
      # Ticks, many more than the redraw of an exposure would write.
      wait_writes 30 "$what" "$saver"
      echo "$what: ticks"
    fi
  done
  wait_drawn 100 100 320 240
  kill -TERM "$saver"
  wait_exit "$saver"
  ((status == 0)) || fail "exit status $status after SIGTERM"
  ;;

monitors_child_ended)
  # One monitor's process ended from outside: the parent says in one line which monitor's
  # scene ended and how, ends the other, exits 3, and under -root gives the desktop back on
  # every monitor (a white root: whatever is left of a scene shows). PART: fullscreen or root.
  # FORM | SIGNAL | WHAT THE LINE SAYS AFTER "cosmoria: the scene of monitor N "
  part=${2:?usage: display_test.sh monitors_child_ended fullscreen|root}
  case $part in
  fullscreen) rows=("/s|KILL|was ended by SIGKILL" "/s|SEGV|was ended by SIGSEGV" "/s|TERM|ended with status 0") ;;
  root) rows=("-root|KILL|was ended by SIGKILL" "-root|ABRT|was ended by SIGABRT" "-root|TERM|ended with status 0") ;;
  *) fail "no part $part" ;;
  esac
  missed=()
  cases=0
  for row in "${rows[@]}"; do
    IFS='|' read -r form signal says <<<"$row"
    for victim in 0 1; do
      cases=$((cases + 1))
      why="$form, SIG$signal to monitor $((victim + 1))'s process"
      two_monitors 320 240 -wr
      server=${started[-1]}
      write_profile
      xdotool mousemove 10 10
      ulimit -c 0
      start_saver $form
      if [[ $form == /s ]]; then wait_viewable 2; fi
      # Both scenes drawing: the signal comes to a running scene.
      wait_drawn 0 0 320 240
      wait_drawn 320 0 320 240
      mapfile -t kids < <(children_of "$saver")
      ((${#kids[@]} == 2)) || fail "$why: not one process per monitor: ${kids[*]}"
      kill -s "$signal" "${kids[$victim]}"
      wait_for "$patience" ended "$saver"
      if alive "$saver"; then
        missed+=("$why: the parent still runs")
        kill -KILL "$saver"
      fi
      wait "$saver"
      status=$?
      said=$(cat "$work/stderr")
      want="cosmoria: the scene of monitor $((victim + 1)) $says"
      ((status == 3)) || missed+=("$why: exit status $status, not 3")
      [[ $said == "$want" ]] || missed+=("$why: said '$said', not '$want'")
      wait_for "$patience" gone "${kids[@]}" || missed+=("$why: a monitor's process was left")
      if [[ $form == -root ]]; then
        wait_for "$patience" bare 0 0 640 240 || missed+=("$why: the root was not given back: $counts")
      fi
      kill -KILL "$server"
      wait "$server" 2>/dev/null
    done
  done
  ((${#missed[@]} == 0)) || fail "${#missed[@]} faults in $cases cases: $(printf '%s; ' "${missed[@]}")"
  ;;

preview_huge_window)
  # Any client can make a window of 32767 a side; the preview draws the part of it within the
  # render's limit of 16384 a side (a surface of at most 256 MiB, a byte a pixel, which fits
  # under a limit of about 900 MB where one of 32767 a side, 1 GiB, would not), and where
  # memory is shorter still, it says so in one line, exit 1.
  start_x $screen_w $screen_h
  write_profile
  # PARENT SIZE | ADDRESS SPACE LIMIT (KiB, - for none) | THE PREVIEW'S WINDOW, or "short"
  for row in "32767x32767|900000|16384x16384" "32767x120|-|16384x120" "200x32767|-|200x16384" \
    "16384x300|-|16384x300" "640x480|-|640x480" "32767x32767|200000|short"; do
    IFS='|' read -r size limit want <<<"$row"
    start_parent 0 0 ${size%x*} ${size#*x}
    (if [[ $limit != - ]]; then ulimit -v "$limit"; fi && exec "$COSMORIA" /p "$parent") \
      >"$work/stdout" 2>"$work/stderr" &
    saver=$!
    started+=($saver)
    if [[ $want == short ]]; then
      wait_exit "$saver"
      said=$(cat "$work/stderr")
      ((status == 1)) || fail "a parent of $size under $limit KiB: exit status $status, not 1: $said"
      (($(wc -l <"$work/stderr") == 1)) && [[ $said == "cosmoria: not enough memory for a saver window of 16384x16384"* ]] ||
        fail "a parent of $size under $limit KiB: not one line saying memory was short: $said"
    else
      got=
      # A surface of 256 MiB takes a while to be had and blacked on a loaded machine.
      preview_made() {
        got=$(xwininfo -root -tree | sed -n 's/.*"Cosmoria preview": ([^)]*)  *\([0-9]*x[0-9]*\)+.*/\1/p')
        [[ -n $got ]]
      }
      wait_for "$patience" preview_made
      [[ $got == "$want" ]] || fail "a parent of $size: the preview's window is '$got', not $want: $(cat "$work/stderr")"
      # It ticks in that window: its surface was had.
      wait_writes 10 "a parent of $size: the preview" "$saver"
      alive "$saver" || fail "a parent of $size: the preview ended: $(cat "$work/stderr")"
      kill -TERM "$saver"
      wait_exit "$saver"
      ((status == 0)) || fail "a parent of $size: exit status $status after SIGTERM: $(cat "$work/stderr")"
    fi
    kill -TERM "$parent_pid"
    wait "$parent_pid" 2>/dev/null
  done
  ;;

crash_signals_act_at_once)
  # A crash signal sent from outside (a watchdog's SIGABRT, a user asking for a core) takes its
  # default action the first time, while the display is there: full screen, the preview, and
  # one monitor's process of two. No core file is written.
  ulimit -c 0
  two_monitors 320 240
  write_profile
  start_parent 0 0 160 120
  missed=()
  cases=0
  # WHO | FORM: "saver" is signalled itself, "child" its first monitor's process.
  for row in "saver|/s --span" "saver|/p $parent" "child|/s"; do
    IFS='|' read -r who form <<<"$row"
    for signal in ABRT SEGV BUS FPE ILL; do
      cases=$((cases + 1))
      # shellcheck disable=SC2086
      start_saver $form
      # Drawing, so that the display is there.
      if [[ $who == child ]]; then
        wait_viewable 2
      elif [[ $form == /p* ]]; then
        wait_drawn 0 0 160 120
      else
        wait_drawn 0 0 640 240
      fi
      alive "$saver" || fail "'$form' did not run: $(cat "$work/stderr")"
      target=$saver
      if [[ $who == child ]]; then
        mapfile -t kids < <(children_of "$saver")
        ((${#kids[@]} == 2)) || fail "'$form': not one process per monitor: ${kids[*]}"
        target=${kids[0]}
      fi
      kill -s "$signal" "$target"
      want=$((128 + $(kill -l "$signal")))
      wait_for "$patience" gone "$target"
      outlived=
      if ! gone "$target"; then
        outlived=1
        missed+=("$who of '$form' outlived SIG$signal")
        kill -KILL "$target"
      fi
      if [[ $who == saver ]]; then
        wait "$saver"
        status=$?
        [[ -n $outlived ]] || ((status == want)) || missed+=("'$form': SIG$signal: exit status $status, not $want")
      else
        kill -TERM "$saver" 2>/dev/null
        wait_exit "$saver"
      fi
      wait_gone $(children_of "$saver")
    done
  done
  ((${#missed[@]} == 0)) || fail "${#missed[@]} of $cases crash signals were not acted on at once: ${missed[*]}"
  ;;

stars_follow_the_desktop_scale)
  # Xft.dpi, as X11 desktops set it | the form | the side of a star's block. Each star is an
  # aligned block of one colour at that side; at side 1 stars are single pixels, which the same
  # check sees as blocks of two colours. The rectangles start where the window does and are
  # whole blocks of 2 and of 3.
  # Three galaxies may leave only a few stars in the area at a moment: shots of the row's area
  # are taken until enough show. A block of two colours at a side above 1 fails at once, in any
  # shot.
  blocks_shown() {
    # shellcheck disable=SC2086
    shot $area --blocks "$side"
    (($(count mixed "$counts") == 0)) || fail "Xft.dpi $dpi, $form: stars are not ${side}x$side blocks: $counts"
    (($(count lit "$counts") >= 5))
  }
  singles_shown() {
    # shellcheck disable=SC2086
    shot $area --blocks 2
    (($(count mixed "$counts") >= 5))
  }
  two_monitors 640 480
  write_profile "${scene[@]}"
  start_parent 0 0 396 300
  for row in "192|/p $parent|2" "192|/s|2" "192|-root|2" "288|-root --span|3" "192|/p $parent --scale 1|1" \
    "192|/p $parent --scale 3|3" "none|/p $parent|1" "96|/s|1"; do
    IFS='|' read -r dpi form side <<<"$row"
    if [[ $dpi == none ]]; then xrdb -remove; else echo "Xft.dpi: $dpi" | xrdb -load; fi
    # shellcheck disable=SC2086
    start_saver $form
    # The preview's parent; full screen's first monitor; the background beside the parent,
    # which covers it.
    case $form in
    /p*) area="0 0 396 300" ;;
    /s) area="0 0 636 480" ;;
    *) area="396 0 882 480" ;;
    esac
    # shellcheck disable=SC2086
    wait_drawn $area
    # Some ticks of each scene, so that many stars have moved.
    drawers=$(children_of "$saver")
    for pid in ${drawers:-$saver}; do wait_writes 25 "Xft.dpi $dpi, $form" "$pid"; done
    if ((side > 1)); then
      wait_for "$patience" blocks_shown ||
        fail "Xft.dpi $dpi, $form: fewer than 5 ${side}x$side star blocks within $((patience / 1000)) s: $counts"
    else
      wait_for "$patience" singles_shown ||
        fail "Xft.dpi $dpi, $form: stars are not single pixels within $((patience / 1000)) s: $counts"
    fi
    echo "Xft.dpi $dpi, $form: $counts"
    kill -TERM "$saver"
    wait_exit "$saver"
    ((status == 0)) || fail "Xft.dpi $dpi, $form: exit status $status after SIGTERM: $(cat "$work/stderr")"
  done
  ;;

server_stopped)
  # The X server stopped (SIGSTOP) under a running saver, so that what the saver writes is never
  # read and an answer it waits for never comes: SIGTERM and SIGINT end it all the same, with the
  # status they give on a server that answers, and with it every monitor's scene, while the
  # server stays stopped. PART: fullscreen or root (the monitors' parents of two monitors), span,
  # root_span or window_id (one process).
  part=${2:?usage: display_test.sh server_stopped fullscreen|root|span|root_span|window_id}
  case $part in
  fullscreen) form=(/s) ;;
  root) form=(-root) ;;
  span) form=(/s --span) ;;
  root_span) form=(-root --span) ;;
  window_id) form=(--window-id) ;;
  *) fail "no part $part" ;;
  esac
  two_monitors 320 240
  server=${started[-1]}
  write_profile "${scene[@]}"
  for signal in TERM INT; do
    args=("${form[@]}")
    area=(0 0 640 240)
    if [[ $part == window_id ]]; then
      start_parent 0 0 160 120
      args+=("$parent")
      area=(0 0 160 120)
    fi
    start_saver "${args[@]}"
    wait_drawn "${area[@]}"
    mapfile -t kids < <(children_of "$saver")
    kill -STOP "$server"
    # Until the saver is held by the server: one of its processes blocked in a write to it or in
    # waiting for an answer (with a scene per monitor, the scenes draw and so are held first;
    # their parent may never ask the server anything while it is stopped).
    held() {
      local pid
      for pid in "$saver" "${kids[@]}"; do waits_on_server "$pid" && return 0; done
      return 1
    }
    if ! wait_for "$patience" held; then
      alive "$saver" || { kill -CONT "$server"; wait "$saver"; fail "${args[*]}: the saver had ended, status $?: $(cat "$work/stderr")"; }
      fail "${args[*]}: not waiting on the stopped server: $(for pid in "$saver" "${kids[@]}"; do cat "/proc/$pid/syscall" 2>/dev/null; done | tr '\n' ';')"
    fi
    kill -"$signal" "$saver"
    # Ten seconds at most, the server stopped all along: the saver ends without it.
    wait_for 10000 gone "$saver" "${kids[@]}"
    ended_all=$?
    stopped "$server" || fail "${args[*]}: the server did not stay stopped"
    kill -CONT "$server"
    ((ended_all == 0)) || fail "${args[*]}, SIG$signal: still running 10 s later with the server stopped: $saver ${kids[*]}"
    wait "$saver"
    status=$?
    ((status == 0)) || fail "${args[*]}: exit status $status after SIG$signal, not 0: $(cat "$work/stderr")"
    echo "${args[*]}: SIG$signal ended it and its ${#kids[@]} scenes with the server stopped"
    # Its windows gone from the server before the next round, so that what that round sees
    # drawn is its own saver's.
    no_saver_window() { ! xwininfo -root -tree 2>/dev/null | grep -q '"Cosmoria"'; }
    wait_for "$patience" no_saver_window || fail "${args[*]}: the saver's windows stayed after it ended"
    if [[ $part == window_id ]]; then
      kill -TERM "$parent_pid"
      wait "$parent_pid" 2>/dev/null
    fi
  done
  ;;

silent_wayland_compositor)
  # A Wayland compositor that takes the connection and never answers: SIGTERM and SIGINT end the
  # saver waiting for its first answer all the same, with status 0.
  coproc SILENT { exec "$SILENT_SOCKET" "$XDG_RUNTIME_DIR/wayland-silent"; }
  silent_pid=$SILENT_PID
  started+=($silent_pid)
  read -r -t $((patience / 1000)) word <&"${SILENT[0]}" && [[ $word == ready ]] || fail "silent_socket did not start"
  for form in /s -root; do
    for signal in TERM INT; do
      DISPLAY='' WAYLAND_DISPLAY=wayland-silent start_saver $form
      wait_for "$patience" waits_on_server "$saver" ||
        fail "$form: not waiting on the compositor: $(cat "/proc/$saver/syscall" 2>/dev/null) $(cat "$work/stderr")"
      kill -"$signal" "$saver"
      wait_exit "$saver" 10000
      ((status == 0)) || fail "$form: exit status $status after SIG$signal, not 0: $(cat "$work/stderr")"
      alive "$silent_pid" || fail "the silent compositor ended"
      echo "$form: SIG$signal ended it while the compositor stayed silent"
    done
  done
  ;;

presents_pixel_exact)
  # What the X11 output sends, read back from the server against the surface (see
  # present_check): full screen on a white root, and a preview in a white parent.
  start_x $screen_w $screen_h -wr
  write_profile "${scene[@]}"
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
