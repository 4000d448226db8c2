# Sourced by the end-to-end cases under mutter headless (mutter_test.sh, idle_wayland_test.sh),
# after common.sh and png_count.sh, with case_name, COSMORIA and PNG_CHECK set: the session as an
# ordinary user (as root, the user nobody, with a runtime folder of its own and a copy of the
# program in $bin): its bus, PipeWire and its session manager, mutter (gnome-shell for the cases
# named gnome_*), the program started in it, each monitor's picture through its screen cast and
# a pointer through its remote desktop (mutter_control.py). A missing tool skips the case (77).

skip() {
  echo "skip ($case_name): $*"
  exit 77
}
compositor=mutter
[[ $case_name == gnome_* ]] && compositor=gnome-shell
for tool in "$compositor" dbus-daemon gdbus pipewire wireplumber gst-launch-1.0 setpriv; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
/usr/bin/python3 -c 'import dbus, dbus.mainloop.glib, gi.repository.GLib' 2>/dev/null ||
  skip "python3 has no dbus or gi module"
gst-inspect-1.0 pipewiresrc >/dev/null 2>&1 || skip "gstreamer has no pipewiresrc"

if (($(id -u) == 0)); then
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  owner=65534:65534
else
  as=()
  owner=$(id -u):$(id -g)
fi
control=$work/bin/mutter_control.py
chmod 755 "$work"
mkdir -p "$work/bin" "$work/shots" "$work/home"
write_profile Speed=20 Random=0 NumGalaxy=3 Wrap=0 Erase=0 Cls=1
cp "$COSMORIA" "$work/bin/cosmoria"
cp "$(dirname "${BASH_SOURCE[0]}")/mutter_control.py" "$control"
bin=$work/bin/cosmoria
chmod -R a+rX "$work/bin" "$XDG_CONFIG_HOME"
chown -R "$owner" "$XDG_RUNTIME_DIR" "$work/shots" "$work/home" "$XDG_CONFIG_HOME"
bus=unix:path=$XDG_RUNTIME_DIR/bus
display=wayland-cosmoria

# as_user [--exec] COMMAND...: COMMAND in the session as its user, with nothing else of this
# environment; --exec in a background job, so that the job's pid is the command's own.
# WAYLAND_DEBUG=1 when debug is set.
as_user() {
  local mode=$1
  [[ $mode == --exec ]] && shift
  local command=("${as[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR"
    XDG_CONFIG_HOME="$XDG_CONFIG_HOME" DBUS_SESSION_BUS_ADDRESS="$bus" WAYLAND_DISPLAY=$display
    ${system_bus:+DBUS_SYSTEM_BUS_ADDRESS=$system_bus} ${debug:+WAYLAND_DEBUG=1} "$@")
  if [[ $mode == --exec ]]; then exec "${command[@]}"; else "${command[@]}"; fi
}

# monitors_are N: mutter answers on the bus with N monitors.
monitors_are() { [[ $(as_user /usr/bin/python3 "$control" monitors 2>/dev/null | wc -l) == "$1" ]]; }

# start_buses: the session bus, PipeWire and its session manager.
start_buses() {
  as_user --exec dbus-daemon --session --address="$bus" --nofork --nopidfile >"$work/bus.log" 2>&1 &
  started+=($!)
  wait_for "$patience" test -S "$XDG_RUNTIME_DIR/bus" || fail "the session bus did not start: $(tail -n2 "$work/bus.log")"
  as_user --exec pipewire >"$work/pipewire.log" 2>&1 &
  started+=($!)
  wait_for "$patience" test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "PipeWire did not start: $(tail -n2 "$work/pipewire.log")"
  as_user --exec wireplumber >"$work/wireplumber.log" 2>&1 &
  started+=($!)
}

# start_session SCALE1 SCALE2: the buses, mutter with its two monitors at these scales.
# Skips when mutter does not come up (it cannot run here), fails when it refuses the scales.
start_session() {
  start_buses
  as_user --exec mutter --headless --wayland --no-x11 --wayland-display=$display \
    --virtual-monitor 1280x720 --virtual-monitor 2560x1440 >"$work/mutter.log" 2>&1 &
  started+=($!)
  wait_for "$patience" monitors_are 2 || skip "mutter did not start: $(grep -v '^$' "$work/mutter.log" | tail -n1)"
  set_scales "$@"
}
# start_shell: gnome-shell headless with one monitor of 1280x720 (Meta-0), as after login: the
# Activities overview open. It needs a system bus, where it finds no logind and goes on: a
# private one, that lets its user do anything (with less, eavesdropping not allowed, it did not
# come up here). Skips when gnome-shell does not come up.
start_shell() {
  local address=unix:path=$XDG_RUNTIME_DIR/system_bus
  cat >"$work/system.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>$address</listen>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF
  chmod 644 "$work/system.conf"
  as_user --exec dbus-daemon --config-file="$work/system.conf" --nofork --nopidfile >"$work/system_bus.log" 2>&1 &
  started+=($!)
  wait_for "$patience" test -S "$XDG_RUNTIME_DIR/system_bus" ||
    fail "the system bus did not start: $(tail -n2 "$work/system_bus.log")"
  start_buses
  # Only gnome-shell needs it.
  system_bus=$address as_user --exec gnome-shell --headless --wayland --no-x11 --wayland-display=$display \
    --virtual-monitor 1280x720 >"$work/shell.log" 2>&1 &
  started+=($!)
  wait_for "$patience" monitors_are 1 ||
    skip "gnome-shell did not start: $(grep -v '^$' "$work/shell.log" | tail -n1)"
}
# overview_is true|false: gnome-shell's Activities overview reads so on the bus.
overview_is() {
  [[ $(as_user gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive 2>&1) == "(<$1>,)" ]]
}
# set_overview true|false: the overview opened or closed, as read back.
set_overview() {
  as_user gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive "<$1>" >>"$work/control.log" 2>&1 ||
    fail "gnome-shell took no OverviewActive $1: $(tail -n1 "$work/control.log")"
  wait_for "$patience" overview_is "$1" || fail "the overview does not read $1"
}

# set_scales SCALE1 SCALE2: Meta-0 (1280x720) left of Meta-1 (2560x1440), at these scales.
set_scales() {
  as_user /usr/bin/python3 "$control" scales Meta-0="$1" Meta-1="$2" >>"$work/control.log" 2>&1 ||
    fail "mutter took no scales $1 and $2: $(tail -n1 "$work/control.log")"
}

# start_input: a pointer of the session's own (mutter_control.py pointer), moved by move DX DY
# once mutter has taken each move.
start_input() {
  mkfifo "$work/input"
  chmod 666 "$work/input"
  as_user --exec /usr/bin/python3 "$control" pointer <"$work/input" >"$work/input.log" 2>&1 &
  started+=($!)
  exec {input}>"$work/input"
  wait_for "$patience" grep -qx ready "$work/input.log" || fail "no pointer: $(tail -n1 "$work/input.log")"
}
# moves_past N: more than N moves answered.
moves_past() { (($(grep -c moved "$work/input.log") > $1)); }
move() {
  local before
  before=$(grep -c moved "$work/input.log")
  echo "$1 $2" >&$input
  wait_for "$patience" moves_past "$before" || fail "the pointer was not moved by $1 $2: $(tail -n1 "$work/input.log")"
}

# start_saver ARGS...: the program as the session's user; sets program.
start_saver() {
  as_user --exec "$bin" "$@" >"$work/stdout" 2>"$work/stderr" &
  program=$!
  started+=($program)
}

# Pictures and counts run in this shell, never in a command substitution, so that one that
# fails ends the case with its reason.
# shot MONITOR: one frame of the monitor's screen cast, in a file of its own; sets picture.
shot() {
  picture=$work/shots/$1-$(date +%s%N).png
  as_user /usr/bin/python3 "$control" shot "$1" "$picture" >>"$work/control.log" 2>&1 ||
    fail "no picture of $1: $(tail -n1 "$work/control.log")"
}

# mutter's background is a gradient without one black pixel: a picture with fewer than a tenth
# of its pixels lit, and some, is a scene on black all over.
# scene_on MONITOR AREA [N]: a picture of the monitor shows such a scene, with N every star a
# block of NxN pixels. Sets picture, and seen to what it showed.
scene_on() {
  local lit loose=0
  shot "$1"
  count lit lit "$picture"
  [[ -z ${3:-} ]] || count loose unblocked "$picture" "$3"
  seen="$lit of $2 pixels lit${3:+, $loose outside ${3}x$3 blocks}"
  ((lit > 0 && lit < $2 / 10 && loose == 0))
}
# shown MONITOR AREA [N]: waits until scene_on holds; picture is then the picture that showed it.
shown() {
  wait_for "$patience" scene_on "$@" || fail "$1 shows no scene on black within $((patience / 1000)) s: $seen"
}
