#!/usr/bin/env bash
# End-to-end cases of the native Wayland output under cage, the kiosk compositor, headless and
# drawn by pixman: it has no viewporter and configures one size for its whole layout. As root,
# cage and its clients run as the user nobody (tests/sway.sh's prefix).
#   cage_test.sh CASE
# Needs COSMORIA and PNG_CHECK (paths of the built program and of the picture counter).
set -uo pipefail

case_name=${1:?usage: cage_test.sh CASE}
: "${COSMORIA:?}" "${PNG_CHECK:?}"

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/png_count.sh"

skip() {
  echo "skip ($case_name): $*"
  exit 77
}
for tool in cage grim setpriv; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
source "$(dirname "${BASH_SOURCE[0]}")/../sway.sh"

chmod 755 "$work"
mkdir -p "$XDG_CONFIG_HOME/cosmoria" "$work/bin" "$work/shots" "$work/home"
cat >"$XDG_CONFIG_HOME/cosmoria/control.ini" <<'INI'
[Screen Saver.Cosmoria]
Speed=20
Random=0
NumGalaxy=3
Cls=1
INI
cp "$COSMORIA" "$work/bin/cosmoria"
bin=$work/bin/cosmoria
chmod -R a+rX "$work/bin" "$XDG_CONFIG_HOME"
chown -R "$sway_owner" "$XDG_RUNTIME_DIR" "$work/shots" "$work/home" "$XDG_CONFIG_HOME"

# start_cage OUTPUTS ARGS...: cage with OUTPUTS headless outputs running the saver with ARGS, its
# client side of the protocol in $work/log; sets cage and WAYLAND_DISPLAY once its socket is there.
start_cage() {
  local outputs=$1
  shift
  "${sway_as[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    XDG_CONFIG_HOME="$XDG_CONFIG_HOME" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="$outputs" \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WAYLAND_DEBUG=client cage -- "$bin" "$@" >"$work/log" 2>&1 &
  cage=$!
  started+=($cage)
  wait_for "$patience" socket_there || fail "cage did not start: $(tail -n3 "$work/log")"
  export WAYLAND_DISPLAY
}
socket_there() {
  WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* 2>/dev/null | grep -v lock | head -n1 || true)
  [[ -n $WAYLAND_DISPLAY ]]
}

# start_as NAME ARGS...: the program as another client of the session with WAYLAND_DEBUG's log,
# for second_saver.sh's quiet_second.
start_as() {
  local name=$1
  shift
  debug=1 sway_run --exec "$bin" "$@" >"$work/out/$name.out" 2>"$work/out/$name.err" &
  printf -v "$name" '%s' $!
  started+=($!)
}
source "$(dirname "${BASH_SOURCE[0]}")/second_saver.sh"

# shot OUTPUT: the output's picture, in a file of its own; sets picture.
shot() {
  picture=$work/shots/$1-$(date +%s%N).png
  sway_run grim -o "$1" "$picture" >>"$work/grim.log" 2>&1 || fail "grim took no picture of $1: $(tail -n2 "$work/grim.log")"
}
# stars_on OUTPUT: a picture of the output with stars in it, of no more colours than the
# palette's 255 and black.
stars_on() {
  shot "$1"
  count lit lit "$picture"
  count colours colours "$picture"
  ((lit > 0 && colours <= 256))
}
scenes() { pgrep -f "^$bin" | sort | paste -sd' '; }
connections() { grep -cE 'wl_display@1\.get_registry' "$work/log"; }

case "$case_name" in
cage_two_outputs)
  # Two 1280x720 outputs side by side; each scene's toplevel gets the layout's size.
  start_cage 2 /s
  lit=0 colours=0
  for out in HEADLESS-1 HEADLESS-2; do
    wait_for "$patience" stars_on $out || fail "$out: no stars of the palette's colours: $lit lit, $colours colours"
  done
  alive "$cage" || fail "cage ended: $(tail -n3 "$work/log")"
  # The scenes' log reaches the file through their parent, after their pictures: waited for.
  one_each() { before=$(scenes) made=$(connections); [[ $(wc -w <<<"$before") == 3 && $made == 3 ]]; }
  wait_for "$patience" one_each || fail "not one parent and a scene per output: $before, $made connections"
  # Nothing may happen for 10 s: no scene ends or starts again (a sleep is the point here).
  sleep 10
  [[ $(scenes) == "$before" && $(connections) == 3 ]] ||
    fail "scenes started again within 10 s: $before before, $(scenes) after, $(connections) connections"
  for out in HEADLESS-1 HEADLESS-2; do
    wait_for "$patience" stars_on $out || fail "$out 10 s later: $lit lit, $colours colours"
  done
  # A second saver, another client of cage, is quiet and leaves the scenes as they are.
  quiet_second second /s
  [[ $(scenes) == "$before" ]] || fail "the scenes changed after a second /s: $before, then $(scenes)"
  # The saver ends on SIGTERM with 0, and cage with it.
  kill -TERM "${before%% *}"
  wait_exit "$cage"
  ((status == 0)) || fail "cage's status $status after the saver's SIGTERM"
  ;;

*)
  fail "no such case"
  ;;
esac
echo "ok: $case_name"
