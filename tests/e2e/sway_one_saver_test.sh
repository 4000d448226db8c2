#!/usr/bin/env bash
# End-to-end cases under sway headless (two outputs, pixman) of the display system the session
# picks and of one saver a session: a saver started with QT_QPA_PLATFORM=xcb and no DISPLAY still
# shows on Wayland; a second /s or --root ends at once, status 0, with no toplevel and no line;
# swayidle's timeouts without -w run on time while the saver shows, a second trigger staying
# quiet; --root on sway's Xwayland is one line and status 2, no window.
#   sway_one_saver_test.sh CASE
# Needs COSMORIA. As root, sway and its clients run as the user nobody (tests/sway.sh).
set -uo pipefail

case_name=${1:?usage: sway_one_saver_test.sh CASE}
: "${COSMORIA:?}"

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

skip() {
  echo "skip ($case_name): $*"
  exit 77
}
for tool in sway swaymsg swayidle setpriv; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
source "$(dirname "${BASH_SOURCE[0]}")/../sway.sh"

chmod 755 "$work"
mkdir -p "$XDG_CONFIG_HOME/cosmoria" "$work/bin" "$work/home" "$work/out"
printf '[Screen Saver.Cosmoria]\nSpeed=20\nRandom=0\nNumGalaxy=3\n' >"$XDG_CONFIG_HOME/cosmoria/control.ini"
cp "$COSMORIA" "$work/bin/cosmoria"
bin=$work/bin/cosmoria
chmod -R a+rX "$work/bin" "$XDG_CONFIG_HOME"
chown -R "$sway_owner" "$XDG_RUNTIME_DIR" "$work/home" "$work/out" "$XDG_CONFIG_HOME"

# start_session [CONFIG LINES...]: two outputs of 640x480 side by side.
start_session() {
  {
    echo "output HEADLESS-1 resolution 640x480 position 0 0"
    echo "output HEADLESS-2 resolution 640x480 position 640 0"
    printf '%s\n' "$@"
  } >"$work/sway.conf"
  local up=0
  start_sway "$work/sway.conf" 2 "$work/sway.log" || up=$?
  started+=($sway_pid)
  ((up == 0)) || fail "sway did not start: $(tail -n3 "$work/sway.log")"
}

# start_as NAME ARGS...: the program in the session with WAYLAND_DEBUG's log, its output in
# out/NAME.out and out/NAME.err; sets the variable NAME to its process id.
start_as() {
  local name=$1
  shift
  debug=1 sway_run --exec "$bin" "$@" >"$work/out/$name.out" 2>"$work/out/$name.err" &
  printf -v "$name" '%s' $!
  started+=($!)
}

scenes() { pgrep -c -f "^$bin" || true; }
scenes_are() { (($(scenes) == $1)); }
source "$(dirname "${BASH_SOURCE[0]}")/second_saver.sh"

case "$case_name" in
sway_second_saver_quiet)
  start_session
  # The toolkit's variable, set for other Qt programs, does not send the saver to X11.
  debug=1 sway_run --exec env QT_QPA_PLATFORM=xcb "$bin" /s >"$work/out/first.out" 2>"$work/out/first.err" &
  first=$!
  started+=($first)
  wait_for "$patience" scenes_are 3 || fail "no scene per output under QT_QPA_PLATFORM=xcb: $(lines first)"
  # The log tells the surfaces asked for: the first saver's are there.
  (($(toplevels first) > 0)) || fail "WAYLAND_DEBUG's log of the first saver shows no toplevel"
  quiet_second second /s
  scenes_are 3 || fail "scenes changed after the second /s: $(scenes)"
  # The background is of another kind: it runs under the saver, and a second one is quiet too.
  start_as background --root
  wait_for "$patience" scenes_are 6 || fail "no background beside the saver: $(lines background)"
  (($(layers background) > 0)) || fail "WAYLAND_DEBUG's log of the background shows no layer surface"
  quiet_second background2 --root
  alive "$first" && alive "$background" || fail "the first saver or the background ended"
  ;;

sway_swayidle_on_time)
  start_session
  # Two triggers of the saver a second apart, then a stand-in for the locker: without -w every
  # timeout runs on time while the saver shows, and the second trigger is quiet.
  sway_run --exec swayidle timeout 1 "$bin /s" timeout 2 "$bin /s" timeout 3 "touch $work/out/locked" \
    >"$work/swayidle.log" 2>&1 &
  started+=($!)
  wait_for "$patience" scenes_are 3 || fail "swayidle started no saver: $(cat "$work/swayidle.log")"
  first=$(pgrep -o -f "^$bin /s")
  locked() { [[ -e $work/out/locked ]]; }
  wait_for "$patience" locked || fail "the timeout after the saver never ran"
  scenes_are 3 || fail "not one saver after the second trigger: $(pgrep -a -f "^$bin")"
  [[ $(pgrep -o -f "^$bin /s") == "$first" ]] || fail "the first saver is not the one that shows"
  ;;

sway_xwayland_root_one_line)
  command -v Xwayland >/dev/null || skip "Xwayland is not installed"
  start_session "xwayland force" "exec sh -c 'echo \$DISPLAY >$work/out/display'"
  has_display() { [[ -s $work/out/display ]]; }
  wait_for "$patience" has_display || fail "sway gave no DISPLAY"
  x=$(cat "$work/out/display")
  x_up() { sway_run env DISPLAY="$x" xwininfo -root >/dev/null 2>&1; }
  wait_for "$patience" x_up || fail "Xwayland on $x does not answer"
  windows() { sway_run env DISPLAY="$x" xwininfo -root -children | grep -c '^ *0x'; }
  before=$(windows)
  # X11 picked by hand in the Wayland session, and X11 as the session's own (no WAYLAND_DISPLAY).
  for form in "--display-system x11" "without WAYLAND_DISPLAY"; do
    if [[ $form == without* ]]; then
      sway_run env -u WAYLAND_DISPLAY DISPLAY="$x" "$bin" --root >"$work/out/x.out" 2>"$work/out/x.err"
    else
      sway_run env DISPLAY="$x" "$bin" --root $form >"$work/out/x.out" 2>"$work/out/x.err"
    fi
    status=$?
    ((status == 2)) || fail "--root $form on Xwayland: status $status"
    (($(wc -l <"$work/out/x.err") == 1)) && grep -q "^cosmoria: --root on Xwayland .*Wayland session's" "$work/out/x.err" ||
      fail "--root $form on Xwayland: not the one line: $(cat "$work/out/x.err")"
    (($(windows) == before)) || fail "--root $form made windows on Xwayland"
  done
  ;;

*)
  fail "no such case"
  ;;
esac
echo "ok: $case_name"
