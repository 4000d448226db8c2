#!/usr/bin/env bash
# End-to-end cases of the native Wayland output under sway, headless and drawn by pixman: two
# outputs of different sizes, the second at scale 2, each output's picture taken with grim, keys
# typed through wtype's virtual keyboard, outputs plugged in with swaymsg, the saver started by
# swayidle, and the compositor's view of the protocol read in WAYLAND_DEBUG's log.
#   sway_test.sh CASE
# Needs COSMORIA and PNG_CHECK (paths of the built program and of the picture counter).
# sway refuses to run as root: as root, the compositor and every client of it run as the user
# nobody (uid 65534), with a runtime folder of its own and a copy of the program it can read.
set -uo pipefail

case_name=${1:?usage: sway_test.sh CASE}
: "${COSMORIA:?}" "${PNG_CHECK:?}"

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/png_count.sh"

skip() {
  echo "skip ($case_name): $*"
  exit 77
}
for tool in sway swaymsg grim wtype swayidle weston-eventdemo setpriv; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
source "$(dirname "${BASH_SOURCE[0]}")/../sway.sh"
owner=$sway_owner

chmod 755 "$work"
mkdir -p "$work/bin" "$work/shots" "$work/home"
write_profile Speed=20 Random=0 NumGalaxy=3 Wrap=0 Erase=0 Cls=1
cp "$COSMORIA" "$work/bin/cosmoria"
bin=$work/bin/cosmoria
chmod -R a+rX "$work/bin" "$XDG_CONFIG_HOME"
chown -R "$owner" "$XDG_RUNTIME_DIR" "$work/shots" "$work/home" "$XDG_CONFIG_HOME"

# as_user [--exec] COMMAND...: in the session, as the session's user (tests/sway.sh).
as_user() { sway_run "$@"; }

# The grey that sway shows where no surface is.
desktop_grey=3f3f3f

# start_session [CONFIG LINES...]: HEADLESS-1 640x480 at scale 1, HEADLESS-2 800x600 at scale 2
# (400x300 logical), beside each other, sway given the options in sway_options; sets
# WAYLAND_DISPLAY and SWAYSOCK.
sway_options=()
start_session() {
  {
    echo "output HEADLESS-1 resolution 640x480 position 0 0 scale 1"
    echo "output HEADLESS-2 resolution 800x600 position 640 0 scale 2"
    printf '%s\n' "$@"
  } >"$work/sway.conf"
  local up=0
  start_sway "$work/sway.conf" 2 "$work/sway.log" "${sway_options[@]}" || up=$?
  started+=($sway_pid)
  ((up == 0)) || fail "sway did not start: $(tail -n3 "$work/sway.log")"
  wait_for "$patience" outputs_are 2 HEADLESS- || fail "sway shows no two outputs"
}

# outputs_are N PREFIX: swaymsg lists N outputs whose names start with PREFIX.
outputs_are() { [[ $(as_user swaymsg -t get_outputs 2>/dev/null | grep -c "\"name\": \"$2") == "$1" ]]; }

# start_saver ARGS...: the program as the session's user; sets program.
start_saver() {
  as_user --exec "$bin" "$@" >"$work/stdout" 2>"$work/stderr" &
  program=$!
  started+=($program)
}

# Pictures and counts run in this shell, never in a command substitution, so that one that
# fails ends the case with its reason.
# shot OUTPUT: the output's picture, in a file of its own (named by the clock); sets picture.
shot() {
  picture=$work/shots/$1-$(date +%s%N).png
  as_user grim -o "$1" "$picture" >>"$work/grim.log" 2>&1 || fail "grim took no picture of $1: $(tail -n2 "$work/grim.log")"
}
# count (png_count.sh): png_check's counts, in this shell too.

# scene_on OUTPUT [AREA]: a picture of the output shows stars and none of the desktop, and with
# AREA (the output's pixels) fewer than a tenth of them lit: a scene on black all over. Sets
# picture, and seen to what the picture showed.
scene_on() {
  local lit grey
  shot "$1"
  count lit lit "$picture"
  count grey colour "$picture" $desktop_grey
  seen="$lit${2:+ of $2} pixels lit, $grey of the desktop's grey"
  ((lit > 0 && grey == 0)) && { [[ -z ${2:-} ]] || ((lit < $2 / 10)); }
}
# shown OUTPUT [AREA]: waits until scene_on holds (a loaded machine may take its time to start the
# scenes); picture is then the picture that showed it.
shown() {
  wait_for "$patience" scene_on "$@" || fail "$1 shows no scene on black within $((patience / 1000)) s: $seen"
}
# bare OUTPUT AREA: the output shows the desktop's grey alone, no scene left on it.
bare() {
  local grey
  shot "$1"
  count grey colour "$picture" $desktop_grey
  ((grey == $2))
}
# desktop_back: waits until both outputs show the desktop again, so that what the next saver
# shows is its own.
desktop_back() {
  wait_for "$patience" bare HEADLESS-1 $one && wait_for "$patience" bare HEADLESS-2 $two ||
    fail "an output still shows a scene $((patience / 1000)) s after the saver ended"
}

# no_inhibitor: WAYLAND_DEBUG's log shows neither the inhibit manager bound nor an inhibitor made.
no_inhibitor() {
  ! grep -qE 'bind\([0-9]+, "zwp_idle_inhibit|create_inhibitor' "$work/stderr"
}

# scenes: how many of the program's processes run.
scenes() { pgrep -c -f "^$bin" || true; }
# scenes_are N: that many of them run.
scenes_are() { (($(scenes) == $1)); }
# none_left WHAT: waits until none of the program's processes runs; fails saying WHAT.
none_left() {
  wait_for "$patience" scenes_are 0 || fail "$1: processes left: $(pgrep -a -f "^$bin")"
}

# ends_cleanly: SIGTERM, then status 0, nothing printed, no process left.
ends_cleanly() {
  kill -TERM "$program"
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after SIGTERM: $(cat "$work/stderr")"
  [[ ! -s "$work/stdout" && ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stdout" "$work/stderr")"
  none_left "after the end"
}

one=$((640 * 480)) two=$((800 * 600))

case "$case_name" in
sway_outputs_each_own_scene)
  start_session
  # Before the saver, sway's grey shows on both outputs.
  for out in HEADLESS-1 HEADLESS-2; do
    shot $out
    count grey colour "$picture" $desktop_grey
    ((grey > 0)) || fail "$out: no desktop before the saver"
  done
  start_saver /s
  shown HEADLESS-1 $one
  a=$picture
  shown HEADLESS-2 $two
  b=$picture
  alive "$program" || fail "the saver ended: $(cat "$work/stderr")"
  (($(scenes) == 3)) || fail "not one parent and a scene per output: $(pgrep -a -f "^$bin")"
  # Scenes of their own: the pictures differ where both have pixels.
  count differ differ "$a" "$b"
  ((differ > 0)) || fail "both outputs show the same picture"
  ends_cleanly
  ;;

sway_output_plugged_in)
  start_session
  start_saver /s
  # The saver runs its scenes before the output comes, so the output is one plugged in.
  shown HEADLESS-1
  shown HEADLESS-2
  (($(scenes) == 3)) || fail "not a scene per output before the change"
  as_user swaymsg create_output >/dev/null || fail "swaymsg create_output failed"
  shown HEADLESS-3
  (($(scenes) == 4)) || fail "no scene of its own for the new output"
  # (sway 1.7 cannot take a headless output away: a disabled one keeps its global.)
  alive "$program" || fail "the saver ended with an output plugged in: $(cat "$work/stderr")"
  shown HEADLESS-1 $one
  ends_cleanly
  ;;

sway_output_removed)
  # A headless sway cannot take an output away; a sway nested in it (its wayland backend) can:
  # each of its outputs is a window of the outer one, and closing that window removes it.
  start_session
  outer_display=$WAYLAND_DISPLAY outer_ipc=$SWAYSOCK
  echo "" >"$work/inner.conf"
  chmod a+r "$work/inner.conf"
  "${sway_as[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    WAYLAND_DISPLAY="$outer_display" WLR_BACKENDS=wayland WLR_WL_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman sway -c "$work/inner.conf" >"$work/inner.log" 2>&1 &
  inner=$!
  started+=($inner)
  export SWAYSOCK=$XDG_RUNTIME_DIR/sway-ipc.${owner%%:*}.$inner.sock
  wait_for "$patience" test -S "$SWAYSOCK" || fail "the nested sway did not start: $(tail -n3 "$work/inner.log")"
  export WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | grep -vx "$outer_display" | head -n1)
  wait_for "$patience" outputs_are 2 WL- || fail "the nested sway shows no two outputs"
  start_saver /s
  shown WL-1
  shown WL-2
  (($(scenes) == 3)) || fail "not a scene per nested output: $(pgrep -a -f "^$bin")"
  SWAYSOCK=$outer_ipc as_user swaymsg '[title="wlroots - WL-2"] kill' >/dev/null || fail "could not close WL-2's window"
  wait_for "$patience" scenes_are 2 || fail "the removed output's scene still runs $((patience / 1000)) s later"
  alive "$program" || fail "the saver ended with an output removed: $(cat "$work/stderr")"
  shown WL-1
  ends_cleanly
  ;;

sway_compositor_gone)
  # The compositor ends under the saver and the background: one line, status 2, every scene gone.
  for form in /s --root; do
    start_session
    start_saver $form
    shown HEADLESS-1
    kill -TERM "${started[-2]}"
    wait "${started[-2]}" 2>/dev/null
    wait_exit "$program"
    ((status == 2)) || fail "$form: exit status $status, not 2, with the compositor gone"
    [[ $(cat "$work/stderr") == "cosmoria: the Wayland display went away" ]] ||
      fail "$form: not the one line: $(cat "$work/stderr")"
    none_left "$form"
    rm -f "$XDG_RUNTIME_DIR"/wayland-* "$XDG_RUNTIME_DIR"/sway-ipc.*
  done
  ;;

sway_background_layer)
  # A normal window placed over part of HEADLESS-1 once the background runs.
  start_session 'for_window [app_id="org.freedesktop.weston.eventdemo"] floating enable, move absolute position 100 100'
  debug=1 start_saver --root
  shown HEADLESS-1 $one
  shown HEADLESS-2 $two
  b=$picture
  alive "$program" || fail "the background ended: $(tail -n3 "$work/stderr")"
  # One surface per output in the background layer (0), the saver's namespace, no inhibitor.
  # Waited for: the scenes' log reaches the file through the parent, after their pictures.
  two_layers() {
    layers=$(grep -cE 'get_layer_surface\(new id zwlr_layer_surface_v1@[0-9]+, wl_surface@[0-9]+, wl_output@[0-9]+, 0, "cosmoria"\)' "$work/stderr")
    ((layers == 2))
  }
  wait_for "$patience" two_layers || fail "$layers background-layer surfaces, not one per output"
  no_inhibitor || fail "an idle inhibitor was asked for"
  count loose unblocked "$b" 2
  ((loose == 0)) || fail "HEADLESS-2 (scale 2): stars not in 2x2 blocks"
  # The demo window draws an opaque red rectangle from (93, 68) to (342, 267) of its place.
  red=ff0000 inside="200 175 235 185"
  # window_whole: a picture of HEADLESS-1 shows the inside of the window red throughout.
  # shellcheck disable=SC2086
  window_whole() { shot HEADLESS-1 && count reds colour "$picture" $red $inside && ((reds == 235 * 185)); }
  # moved: a picture of HEADLESS-1 differs from the first one that showed the window.
  moved() { shot HEADLESS-1 && count changed differ "$picture" "$first" && ((changed > 0)); }
  reds=0
  as_user --exec weston-eventdemo >/dev/null 2>&1 &
  started+=($!)
  wait_for "$patience" window_whole || fail "stars inside the window: $reds of $((235 * 185)) pixels red"
  first=$picture
  # The stars around the window move on, and still none comes inside it.
  wait_for "$patience" moved || fail "the stars around the window do not move"
  window_whole || fail "stars inside the window once they moved: $reds of $((235 * 185)) pixels red"
  kill -TERM "$program"
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after SIGTERM"
  none_left "after the end"
  ;;

sway_background_quiet)
  start_session
  start_saver --root
  shown HEADLESS-1 $one
  alive "$program" || fail "the background ended: $(cat "$work/stderr")"
  ends_cleanly
  # SIGINT as SIGTERM, for the background and full screen.
  for form in --root /s; do
    desktop_back
    start_saver $form
    shown HEADLESS-2
    kill -INT "$program"
    wait_exit "$program"
    ((status == 0)) || fail "$form: exit status $status after SIGINT"
    [[ ! -s "$work/stderr" ]] || fail "$form: printed: $(cat "$work/stderr")"
    none_left "$form, after SIGINT"
  done
  ;;

sway_scale_blocks)
  start_session
  debug=1 start_saver /s
  shown HEADLESS-2 $two
  b=$picture
  shown HEADLESS-1 $one
  a=$picture
  alive "$program" || fail "the saver ended: $(tail -n3 "$work/stderr")"
  no_inhibitor || fail "an idle inhibitor was asked for"
  # At scale 2 every star is a 2x2 block; at scale 1 stars are single pixels, so the same
  # count finds loose ones there.
  count loose unblocked "$b" 2
  ((loose == 0)) || fail "HEADLESS-2 (scale 2): $loose lit pixels outside 2x2 blocks"
  count loose unblocked "$a" 2
  ((loose > 0)) || fail "HEADLESS-1 (scale 1): stars in 2x2 blocks"
  kill -TERM "$program"
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after SIGTERM"
  # --scale 1: the output's own pixels, at scale 2 too; --scale 3: 3x3 blocks on both.
  desktop_back
  debug= start_saver /s --scale 1
  shown HEADLESS-2 $two
  count loose unblocked "$picture" 2
  ((loose > 0)) || fail "--scale 1: HEADLESS-2 still in 2x2 blocks"
  kill -TERM "$program"
  wait_exit "$program"
  desktop_back
  debug= start_saver --root --scale 3
  for out in HEADLESS-1 HEADLESS-2; do
    shown $out $one
    count loose unblocked "$picture" 3
    ((loose == 0)) || fail "--scale 3: $out not in 3x3 blocks ($loose lit pixels outside them)"
  done
  ends_cleanly
  ;;

sway_damage_covers_changes)
  # sway composing each output from the damage alone (-D noscanout: never the buffer itself)
  # shows what the scene drew: with the scenes stopped, the picture is the same once sway has
  # repainted every output whole (as it does for a workspace switched away and back; the
  # headless outputs cannot be turned off). A change left out of the damage would stay behind
  # in the first picture.
  sway_options=(-D noscanout)
  for form in /s --root; do
    start_session
    start_saver $form
    shown HEADLESS-1 $one
    shown HEADLESS-2 $two
    mapfile -t scene_pids < <(pgrep -P "$program")
    ((${#scene_pids[@]} == 2)) || fail "$form: not a scene per output: ${scene_pids[*]}"
    # Past a surface's first second, in which each commit damages it whole.
    aged() { local p; for p in "${scene_pids[@]}"; do (($(ps -o etimes= -p "$p") >= 2)) || return 1; done; }
    wait_for "$patience" aged || fail "$form: the scenes did not run for two seconds"
    kill -STOP "${scene_pids[@]}"
    # settled OUTPUT: two pictures in a row alike (sway has shown the last commit); sets picture.
    settled() {
      shot "$1"
      local before=$picture
      shot "$1"
      count moving differ "$before" "$picture"
      ((moving == 0))
    }
    for out in HEADLESS-1 HEADLESS-2; do
      wait_for "$patience" settled $out || fail "$form: $out still changes with its scene stopped"
      declare "damaged_${out#HEADLESS-}=$picture"
    done
    # Workspace 1 is HEADLESS-1's, 2 HEADLESS-2's: each output away to another one and back.
    for ws in 9 1 2 10 2; do
      as_user swaymsg workspace $ws >/dev/null || fail "swaymsg could not switch to workspace $ws"
    done
    for out in HEADLESS-1 HEADLESS-2; do
      wait_for "$patience" settled $out || fail "$form: $out still changes after it came back on"
      damaged=damaged_${out#HEADLESS-}
      count lit lit "$picture"
      count differ differ "${!damaged}" "$picture"
      ((lit > 0 && differ == 0)) || fail "$form: $out: $differ pixels left out of the damage ($lit lit)"
    done
    kill -CONT "${scene_pids[@]}"
    ends_cleanly
    kill -TERM "$sway_pid"
    wait "$sway_pid" 2>/dev/null
    rm -f "$XDG_RUNTIME_DIR"/wayland-* "$XDG_RUNTIME_DIR"/sway-ipc.*
  done
  ;;

sway_output_scale_changed)
  # An output's scale set while the saver runs: its scene goes on in the same process at the new
  # size, in 2x2 blocks, with buffers of the output's pixels (read in WAYLAND_DEBUG's log).
  start_session
  debug=1 start_saver /s
  shown HEADLESS-1
  shown HEADLESS-2
  before=$(pgrep -f "^$bin" | sort | paste -sd' ')
  count loose unblocked "$picture" 2
  as_user swaymsg output HEADLESS-1 scale 2 >/dev/null || fail "swaymsg could not set the scale"
  # rescaled: HEADLESS-1 shown at 320x240 through its viewport, a picture of stars in 2x2 blocks.
  rescaled() {
    shot HEADLESS-1
    count lit lit "$picture"
    count loose unblocked "$picture" 2
    grep -qE 'wp_viewport@[0-9]+\.set_destination\(320, 240\)' "$work/stderr" && ((lit > 0 && loose == 0))
  }
  lit=0 loose=0
  wait_for "$patience" rescaled ||
    fail "HEADLESS-1 at scale 2: no scene in 2x2 blocks $((patience / 1000)) s later ($lit lit, $loose loose pixels)"
  shown HEADLESS-1 $one
  after=$(pgrep -f "^$bin" | sort | paste -sd' ')
  [[ $after == "$before" ]] || fail "the scenes were started again: $before before, $after after"
  alive "$program" || fail "the saver ended: $(tail -n3 "$work/stderr")"
  kill -TERM "$program"
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after SIGTERM"
  ;;

sway_started_by_swayidle_ended_by_key)
  start_session
  # keys_until COMMAND...: types a key on a virtual keyboard once a second until COMMAND
  # succeeds; status 1 when it has not within $patience ms. The headless seat has no
  # keyboard until wtype makes one, and a press that comes before a scene has its keyboard
  # lands in the keyboard's first enter, which is no input (a key held when the saver starts
  # must not end it): the first key comes a second after the keyboard, the later ones cover a
  # scene that took longer to get it.
  keys_until() {
    local keys=() i typist up=0
    for ((i = 0; i < patience / 1000; ++i)); do keys+=(-s 1000 a); done
    as_user --exec wtype "${keys[@]}" >>"$work/wtype.log" 2>&1 &
    typist=$!
    wait_for "$patience" "$@" || up=1
    kill "$typist" 2>/dev/null
    wait "$typist" 2>/dev/null
    return $up
  }
  # A key typed on the virtual keyboard ends it, status 0.
  start_saver /s
  shown HEADLESS-1
  shown HEADLESS-2
  alive "$program" || fail "the saver ended: $(cat "$work/stderr")"
  keys_until ended "$program" || fail "keys did not end the saver: $(cat "$work/wtype.log")"
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after a key"
  [[ ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stderr")"
  # The idle daemon starts it as the README shows; a key ends every scene again.
  as_user --exec swayidle -w timeout 1 "$bin /s" >"$work/swayidle.log" 2>&1 &
  started+=($!)
  wait_for "$patience" scenes_are 3 ||
    fail "swayidle did not start a scene per output within $((patience / 1000)) s: $(cat "$work/swayidle.log")"
  shown HEADLESS-1 $one
  shown HEADLESS-2 $two
  # swayidle starts it again a second after the key: the processes of this start must end.
  pids=$(pgrep -f "^$bin")
  # left: those of them still running (an ended parent stays a zombie until swayidle reaps it:
  # that counts as ended).
  left() { for pid in $pids; do [[ $(ps -o stat= -p "$pid") == [^Z]* ]] && echo "$pid"; done; }
  none_running() { [[ -z $(left) ]]; }
  keys_until none_running || fail "keys did not end every scene: still running: $(left) $(cat "$work/wtype.log")"
  ;;

sway_scene_ended_from_outside)
  # One output's scene ended from outside: the parent says in one line which output's scene
  # ended and how, ends the other, and exits 3, as the X11 monitors' parent does (display_test.sh's
  # monitors_child_ended). Scenes are started in the order the outputs were announced, so the
  # first started is output 1's.
  # FORM | SIGNAL | WHAT THE LINE SAYS AFTER "cosmoria: the scene of output N "
  rows=("/s|KILL|was ended by SIGKILL" "/s|SEGV|was ended by SIGSEGV" "--root|KILL|was ended by SIGKILL")
  start_session
  ulimit -c 0
  max=$(cat /proc/sys/kernel/pid_max)
  missed=()
  cases=0
  for row in "${rows[@]}"; do
    IFS='|' read -r form signal says <<<"$row"
    for victim in 0 1; do
      cases=$((cases + 1))
      why="$form, SIG$signal to output $((victim + 1))'s scene"
      start_saver $form
      shown HEADLESS-1
      shown HEADLESS-2
      # In the order they were started, across a wrap of the process ids.
      mapfile -t kids < <(pgrep -P "$program" | sort -n | awk -v max="$max" '
        { pid[NR] = $1 }
        END {
          wrapped = NR > 1 && pid[NR] - pid[1] > max / 2
          for (i = 1; i <= NR; ++i) if (!wrapped || pid[i] > max / 2) print pid[i]
          if (wrapped) for (i = 1; i <= NR; ++i) if (pid[i] <= max / 2) print pid[i]
        }')
      ((${#kids[@]} == 2)) || fail "$why: not one scene per output: ${kids[*]}"
      kill -s "$signal" "${kids[$victim]}"
      start=$(now_ms)
      while alive "$program" && (($(now_ms) - start < patience)); do sleep 0.02; done
      if alive "$program"; then
        missed+=("$why: the parent still runs")
        kill -KILL "$program"
      fi
      wait "$program"
      status=$?
      said=$(cat "$work/stderr")
      want="cosmoria: the scene of output $((victim + 1)) $says"
      ((status == 3)) || missed+=("$why: exit status $status, not 3")
      [[ $said == "$want" ]] || missed+=("$why: said '$said', not '$want'")
      (($(scenes) == 0)) || missed+=("$why: processes left: $(pgrep -a -f "^$bin")")
      kill -KILL "${kids[@]}" 2>/dev/null
    done
  done
  ((${#missed[@]} == 0)) || fail "${#missed[@]} faults in $cases cases: $(printf '%s; ' "${missed[@]}")"
  ;;

sway_fractional_beside_whole)
  # HEADLESS-1 960x720 at 1.5 (640x480 logical: sway first configures 0x0) beside HEADLESS-2
  # 640x480 at 1. (sway 1.7 blends any surface on an output whose logical size is not whole,
  # such as 640x480 at 1.5, whatever the client's buffer: those are left out.)
  start_session "output HEADLESS-1 resolution 960x720 scale 1.5" "output HEADLESS-2 resolution 640x480 position 640 0 scale 1"
  debug=1 start_saver /s
  shown HEADLESS-1 $((960 * 720))
  a=$picture
  shown HEADLESS-2 $one
  b=$picture
  # Buffers of the output's own pixels shown at its logical size.
  # The scenes' log reaches the file through their parent, after their pictures: waited for.
  logged() { grep -qE "$1" "$work/stderr"; }
  wait_for "$patience" logged 'create_buffer\(new id wl_buffer@[0-9]+, [0-9]+, 960, 720, 3840, 1\)' ||
    fail "no 960x720 buffer for HEADLESS-1"
  wait_for "$patience" logged 'wp_viewport@[0-9]+\.set_destination\(640, 480\)' || fail "no viewport at 640x480"
  # Only the palette's 255 colours and black: nothing blended.
  for shot_of in "$a" "$b"; do
    count colours colours "$shot_of"
    ((colours <= 256)) || fail "$(basename "$shot_of"): $colours colours, more than the palette's and black"
  done
  # Each connection once (the parent's and one per scene): a scene started again connects anew.
  connections() { grep -cE 'wl_display@1\.get_registry' "$work/stderr"; }
  three_connections() { made=$(connections); ((made == 3)); }
  wait_for "$patience" three_connections || fail "$made connections, not the parent's and one per scene"
  before=$(pgrep -f "^$bin" | sort | paste -sd' ')
  # Nothing may happen for 10 s: no scene ends or starts again (a sleep is the point here).
  sleep 10
  after=$(pgrep -f "^$bin" | sort | paste -sd' ')
  [[ $after == "$before" && $(connections) == 3 ]] ||
    fail "scenes started again within 10 s: $before before, $after after, $(connections) connections"
  # The scale changed while it runs: drawn in 2x2 blocks (480x360 logical), same processes.
  as_user swaymsg output HEADLESS-1 scale 2 >/dev/null || fail "swaymsg could not set the scale"
  doubled() {
    shot HEADLESS-1
    count lit lit "$picture"
    count loose unblocked "$picture" 2
    count colours colours "$picture"
    grep -qE 'wp_viewport@[0-9]+\.set_destination\(480, 360\)' "$work/stderr" && ((lit > 0 && loose == 0 && colours <= 256))
  }
  lit=0 loose=0 colours=0
  wait_for "$patience" doubled || fail "HEADLESS-1 at 2: $lit lit, $loose outside 2x2 blocks, $colours colours"
  [[ $(pgrep -f "^$bin" | sort | paste -sd' ') == "$before" ]] || fail "a scene was started again at the new scale"
  kill -TERM "$program"
  wait_exit "$program"
  ((status == 0)) || fail "exit status $status after SIGTERM"
  ;;

*)
  fail "no such case"
  ;;
esac
echo "ok: $case_name"
