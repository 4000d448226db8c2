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
mkdir -p "$XDG_CONFIG_HOME/cosmoria" "$work/bin" "$work/shots" "$work/home"
cat >"$XDG_CONFIG_HOME/cosmoria/control.ini" <<'EOF'
[Screen Saver.Cosmoria]
Speed=20
Random=0
NumGalaxy=3
Wrap=0
Erase=0
Cls=1
EOF
cp "$COSMORIA" "$work/bin/cosmoria"
bin=$work/bin/cosmoria
chmod -R a+rX "$work/bin" "$XDG_CONFIG_HOME"
chown -R "$owner" "$XDG_RUNTIME_DIR" "$work/shots" "$work/home" "$XDG_CONFIG_HOME"

# as_user [--exec] COMMAND...: in the session, as the session's user (tests/sway.sh).
as_user() { sway_run "$@"; }

# The grey that sway shows where no surface is.
desktop_grey=3f3f3f

# start_session [CONFIG LINES...]: HEADLESS-1 640x480 at scale 1, HEADLESS-2 800x600 at scale 2
# (400x300 logical), beside each other; sets WAYLAND_DISPLAY and SWAYSOCK.
start_session() {
  {
    echo "output HEADLESS-1 resolution 640x480 position 0 0 scale 1"
    echo "output HEADLESS-2 resolution 800x600 position 640 0 scale 2"
    printf '%s\n' "$@"
  } >"$work/sway.conf"
  local up=0 i
  start_sway "$work/sway.conf" 2 "$work/sway.log" || up=$?
  started+=($sway_pid)
  ((up == 0)) || fail "sway did not start: $(tail -n3 "$work/sway.log")"
  for ((i = 0; i < 200; ++i)); do
    [[ $(as_user swaymsg -t get_outputs 2>/dev/null | grep -c '"name": "HEADLESS-') == 2 ]] && return
    sleep 0.02
  done
  fail "sway shows no two outputs"
}

# start_saver ARGS...: the program as the session's user; sets program.
start_saver() {
  as_user --exec "$bin" "$@" >"$work/stdout" 2>"$work/stderr" &
  program=$!
  started+=($program)
}

# shot OUTPUT: the output's picture, in a file of its own (a name from the clock: shot runs in
# command substitutions, where a counter would not count); prints the file.
shot() {
  local file=$work/shots/$1-$(date +%s%N).png
  as_user grim -o "$1" "$file" >>"$work/grim.log" 2>&1 || fail "grim took no picture of $1: $(tail -n2 "$work/grim.log")"
  echo "$file"
}
count() { "$PNG_CHECK" "$@" || fail "png_check $*"; }

# covered OUTPUT AREA: stars on black all over the output: some lit, few, none of the desktop.
covered() {
  local file lit grey
  file=$(shot "$1")
  lit=$(count lit "$file")
  grey=$(count colour "$file" $desktop_grey)
  ((lit > 0)) || fail "$1: no stars"
  ((lit < $2 / 10)) || fail "$1: $lit of $2 pixels lit: not a scene on black"
  ((grey == 0)) || fail "$1: $grey pixels of the desktop show through"
  echo "$file"
}

# no_inhibitor: WAYLAND_DEBUG's log shows neither the inhibit manager bound nor an inhibitor made.
no_inhibitor() {
  ! grep -qE 'bind\([0-9]+, "zwp_idle_inhibit|create_inhibitor' "$work/stderr"
}

# shown OUTPUT: waits up to 5 s until the output shows stars and no desktop (a loaded machine
# may take its time to start the scenes).
shown() {
  local begun file
  begun=$(now_ms)
  while (($(now_ms) - begun < 5000)); do
    file=$(shot "$1")
    (($(count lit "$file") > 0 && $(count colour "$file" $desktop_grey) == 0)) && return 0
    sleep 0.1
  done
  fail "$1 shows no scene 5 s after the start"
}

# scenes: how many of the program's processes run.
scenes() { pgrep -c -f "^$bin" || true; }

# ends_cleanly: SIGTERM, then status 0, nothing printed, no process left.
ends_cleanly() {
  kill -TERM "$program"
  wait_exit "$program" 3000
  ((status == 0)) || fail "exit status $status after SIGTERM: $(cat "$work/stderr")"
  [[ ! -s "$work/stdout" && ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stdout" "$work/stderr")"
  sleep 0.2
  (($(scenes) == 0)) || fail "processes left after the end: $(pgrep -a -f "^$bin")"
}

one=$((640 * 480)) two=$((800 * 600))

case "$case_name" in
sway_outputs_each_own_scene)
  start_session
  # Before the saver, sway's grey shows on both outputs.
  for out in HEADLESS-1 HEADLESS-2; do
    (($(count colour "$(shot $out)" $desktop_grey) > 0)) || fail "$out: no desktop before the saver"
  done
  start_saver /s
  sleep 1.5
  alive "$program" || fail "the saver ended: $(cat "$work/stderr")"
  (($(scenes) == 3)) || fail "not one parent and a scene per output: $(pgrep -a -f "^$bin")"
  a=$(covered HEADLESS-1 $one)
  b=$(covered HEADLESS-2 $two)
  # Scenes of their own: the pictures differ where both have pixels.
  (($(count differ "$a" "$b") > 0)) || fail "both outputs show the same picture"
  ends_cleanly
  ;;

sway_output_plugged_in)
  start_session
  start_saver /s
  sleep 1.5
  (($(scenes) == 3)) || fail "not a scene per output before the change"
  as_user swaymsg create_output >/dev/null || fail "swaymsg create_output failed"
  plugged=$(now_ms)
  lit=0
  while (($(now_ms) - plugged < 2000)); do
    file=$(shot HEADLESS-3)
    lit=$(count lit "$file")
    ((lit > 0 && $(count colour "$file" $desktop_grey) == 0)) && break
    sleep 0.1
  done
  ((lit > 0)) || fail "the output plugged in shows no stars within 2 s"
  (($(scenes) == 4)) || fail "no scene of its own for the new output"
  # (sway 1.7 cannot take a headless output away: a disabled one keeps its global.)
  alive "$program" || fail "the saver ended with an output plugged in: $(cat "$work/stderr")"
  covered HEADLESS-1 $one >/dev/null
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
  for ((i = 0; i < 500; ++i)); do
    [[ -S $XDG_RUNTIME_DIR/sway-ipc.${owner%%:*}.$inner.sock ]] && break
    sleep 0.01
  done
  export SWAYSOCK=$XDG_RUNTIME_DIR/sway-ipc.${owner%%:*}.$inner.sock
  [[ -S $SWAYSOCK ]] || fail "the nested sway did not start: $(tail -n3 "$work/inner.log")"
  export WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | grep -vx "$outer_display" | head -n1)
  for ((i = 0; i < 200; ++i)); do
    [[ $(as_user swaymsg -t get_outputs 2>/dev/null | grep -c '"name": "WL-') == 2 ]] && break
    sleep 0.02
  done
  start_saver /s
  shown WL-1
  shown WL-2
  (($(scenes) == 3)) || fail "not a scene per nested output: $(pgrep -a -f "^$bin")"
  SWAYSOCK=$outer_ipc as_user swaymsg '[title="wlroots - WL-2"] kill' >/dev/null || fail "could not close WL-2's window"
  removed=$(now_ms)
  while (($(scenes) != 2 && $(now_ms) - removed < 2000)); do sleep 0.05; done
  (($(scenes) == 2)) || fail "the removed output's scene still runs 2 s later"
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
    wait_exit "$program" 3000
    ((status == 2)) || fail "$form: exit status $status, not 2, with the compositor gone"
    [[ $(cat "$work/stderr") == "cosmoria: the Wayland display went away" ]] ||
      fail "$form: not the one line: $(cat "$work/stderr")"
    sleep 0.2
    (($(scenes) == 0)) || fail "$form: processes left: $(pgrep -a -f "^$bin")"
    rm -f "$XDG_RUNTIME_DIR"/wayland-* "$XDG_RUNTIME_DIR"/sway-ipc.*
  done
  ;;

sway_background_layer)
  # A normal window placed over part of HEADLESS-1 once the background runs.
  start_session 'for_window [app_id="org.freedesktop.weston.eventdemo"] floating enable, move absolute position 100 100'
  debug=1 start_saver --root
  sleep 1.5
  alive "$program" || fail "the background ended: $(tail -n3 "$work/stderr")"
  # One surface per output in the background layer (0), the saver's namespace, no inhibitor.
  layers=$(grep -cE 'get_layer_surface\(new id zwlr_layer_surface_v1@[0-9]+, wl_surface@[0-9]+, wl_output@[0-9]+, 0, "cosmoria"\)' "$work/stderr")
  ((layers == 2)) || fail "$layers background-layer surfaces, not one per output"
  no_inhibitor || fail "an idle inhibitor was asked for"
  covered HEADLESS-1 $one >/dev/null
  b=$(covered HEADLESS-2 $two)
  (($(count unblocked "$b" 2) == 0)) || fail "HEADLESS-2 (scale 2): stars not in 2x2 blocks"
  # The demo window draws an opaque red rectangle from (93, 68) to (342, 267) of its place.
  red=ff0000 inside="200 175 235 185"
  as_user --exec weston-eventdemo >/dev/null 2>&1 &
  started+=($!)
  sleep 1.5
  first=$(shot HEADLESS-1)
  sleep 0.5
  second=$(shot HEADLESS-1)
  # shellcheck disable=SC2086
  for file in "$first" "$second"; do
    (($(count colour "$file" $red $inside) == 235 * 185)) ||
      fail "stars inside the window: $(count colour "$file" $red $inside) of $((235 * 185)) pixels red"
  done
  (($(count differ "$first" "$second") > 0)) || fail "the stars around the window do not move"
  kill -TERM "$program"
  wait_exit "$program" 3000
  ((status == 0)) || fail "exit status $status after SIGTERM"
  sleep 0.2
  (($(scenes) == 0)) || fail "processes left after the end"
  ;;

sway_background_quiet)
  start_session
  start_saver --root
  sleep 1.5
  alive "$program" || fail "the background ended: $(cat "$work/stderr")"
  covered HEADLESS-1 $one >/dev/null
  ends_cleanly
  # SIGINT as SIGTERM, for the background and full screen.
  for form in --root /s; do
    start_saver $form
    shown HEADLESS-2
    kill -INT "$program"
    wait_exit "$program" 3000
    ((status == 0)) || fail "$form: exit status $status after SIGINT"
    [[ ! -s "$work/stderr" ]] || fail "$form: printed: $(cat "$work/stderr")"
    sleep 0.2
    (($(scenes) == 0)) || fail "$form: processes left after SIGINT"
  done
  ;;

sway_scale_blocks)
  start_session
  debug=1 start_saver /s
  sleep 1.5
  alive "$program" || fail "the saver ended: $(tail -n3 "$work/stderr")"
  no_inhibitor || fail "an idle inhibitor was asked for"
  b=$(covered HEADLESS-2 $two)
  a=$(covered HEADLESS-1 $one)
  # At scale 2 every star is a 2x2 block; at scale 1 stars are single pixels, so the same
  # count finds loose ones there.
  (($(count unblocked "$b" 2) == 0)) || fail "HEADLESS-2 (scale 2): $(count unblocked "$b" 2) lit pixels outside 2x2 blocks"
  (($(count unblocked "$a" 2) > 0)) || fail "HEADLESS-1 (scale 1): stars in 2x2 blocks"
  kill -TERM "$program"
  wait_exit "$program" 3000
  ((status == 0)) || fail "exit status $status after SIGTERM"
  # --scale 1: the output's own pixels, at scale 2 too; --scale 3: 3x3 blocks on both.
  debug= start_saver /s --scale 1
  sleep 1.5
  b=$(covered HEADLESS-2 $two)
  (($(count unblocked "$b" 2) > 0)) || fail "--scale 1: HEADLESS-2 still in 2x2 blocks"
  kill -TERM "$program"
  wait_exit "$program" 3000
  debug= start_saver --root --scale 3
  sleep 1.5
  for out in HEADLESS-1 HEADLESS-2; do
    file=$(covered $out $one)
    (($(count unblocked "$file" 3) == 0)) || fail "--scale 3: $out not in 3x3 blocks"
  done
  ends_cleanly
  ;;

sway_output_scale_changed)
  # An output's scale set while the saver runs: its scene starts again at the new size, its
  # buffers at the new scale (read in WAYLAND_DEBUG's log), within 2 s, in 2x2 blocks; the
  # others go on.
  start_session
  debug=1 start_saver /s
  shown HEADLESS-1
  shown HEADLESS-2
  buffer_scale_two() { grep -cE '^\[ *[0-9.]+\] +-> wl_surface@[0-9]+\.set_buffer_scale\(2\)' "$work/stderr"; }
  (($(buffer_scale_two) == 1)) || fail "not one surface at buffer scale 2 before the change: $(buffer_scale_two)"
  as_user swaymsg output HEADLESS-1 scale 2 >/dev/null || fail "swaymsg could not set the scale"
  changed=$(now_ms)
  while (($(now_ms) - changed < 2000)); do
    file=$(shot HEADLESS-1)
    (($(buffer_scale_two) == 2 && $(count lit "$file") > 0 && $(count unblocked "$file" 2) == 0)) && break
    sleep 0.1
  done
  (($(count lit "$file") > 0 && $(count unblocked "$file" 2) == 0)) ||
    fail "HEADLESS-1 at scale 2: no scene in 2x2 blocks 2 s later ($(count unblocked "$file" 2) loose pixels)"
  covered HEADLESS-1 $one >/dev/null
  (($(buffer_scale_two) == 2)) || fail "HEADLESS-1's surface is not at buffer scale 2 after the change"
  (($(scenes) == 3)) || fail "not a scene per output after the change: $(pgrep -a -f "^$bin")"
  alive "$program" || fail "the saver ended: $(tail -n3 "$work/stderr")"
  kill -TERM "$program"
  wait_exit "$program" 3000
  ((status == 0)) || fail "exit status $status after SIGTERM"
  ;;

sway_started_by_swayidle_ended_by_key)
  start_session
  # A key typed on the virtual keyboard ends it, status 0. The headless seat has no keyboard
  # until wtype makes one: wtype waits a second before the key (-s), so that the scenes have
  # their keyboard when it comes (else the press lands in the keyboard's first enter, which is
  # no input: a key held when the saver starts must not end it).
  start_saver /s
  shown HEADLESS-1
  shown HEADLESS-2
  alive "$program" || fail "the saver ended: $(cat "$work/stderr")"
  as_user wtype -s 1000 a || fail "wtype could not type"
  wait_exit "$program" 2000
  ((status == 0)) || fail "exit status $status after a key"
  [[ ! -s "$work/stderr" ]] || fail "printed: $(cat "$work/stderr")"
  # The idle daemon starts it as the README shows; a key ends every scene again.
  as_user --exec swayidle -w timeout 1 "$bin /s" >"$work/swayidle.log" 2>&1 &
  started+=($!)
  begun=$(now_ms)
  while (($(scenes) < 3 && $(now_ms) - begun < 5000)); do sleep 0.05; done
  (($(scenes) == 3)) || fail "swayidle did not start a scene per output within 5 s: $(cat "$work/swayidle.log")"
  shown HEADLESS-1
  shown HEADLESS-2
  covered HEADLESS-1 $one >/dev/null
  covered HEADLESS-2 $two >/dev/null
  # swayidle starts it again a second after the key: the processes of this start must end.
  pids=$(pgrep -f "^$bin")
  as_user wtype -s 1000 a || fail "wtype could not type"
  typed=$(now_ms)
  left=$pids
  while [[ -n $left ]] && (($(now_ms) - typed < 2000)); do
    # An ended parent stays a zombie until swayidle reaps it: that counts as ended.
    left=$(for pid in $pids; do [[ $(ps -o stat= -p "$pid") == [^Z]* ]] && echo "$pid"; done)
    sleep 0.05
  done
  [[ -z $left ]] || fail "a key did not end every scene: still running: $left"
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
      while alive "$program" && (($(now_ms) - start < 4000)); do sleep 0.02; done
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

*)
  fail "no such case"
  ;;
esac
echo "ok: $case_name"
