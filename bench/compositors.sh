#!/usr/bin/env bash
# The full-screen saver on the Wayland compositors it meets, each headless with one output of
# 1920x1080: cage, weston, mutter, and KWin where it is installed. For each, the compositor's CPU
# share without the saver and with it, the saver's own (the parent and its scene), both over
# SECONDS (default 10) after two seconds of start; then a second /s started while the first runs:
# its status, how long it took, and whether it asked for a toplevel (it must not).
#   bench/compositors.sh COSMORIA [SECONDS]
# As root, every compositor and client runs as the user nobody, each with a session bus of its own.
# KWin runs from a copy of its program, which has no file capabilities, with its permission checks
# off, as a user without them must.
set -euo pipefail
cosmoria=${1:?usage: compositors.sh COSMORIA [SECONDS]}
seconds=${2:-10}
for tool in dbus-daemon setpriv; do
  command -v "$tool" >/dev/null || { echo "compositors: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if (($(id -u) == 0)); then
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  owner=65534:65534
else
  as=()
  owner=$(id -u):$(id -g)
fi
chmod 755 "$work"
mkdir -p "$work/config/cosmoria" "$work/bin" "$work/home"
cat >"$work/config/cosmoria/control.ini" <<'EOF'
[Screen Saver.Cosmoria]
Speed=20
Random=0
NumGalaxy=8
Wrap=0
Erase=0
Cls=1
EOF
cp "$cosmoria" "$work/bin/cosmoria"
bin=$work/bin/cosmoria
command -v kwin_wayland >/dev/null && cp "$(command -v kwin_wayland)" "$work/bin/kwin_wayland"
chmod -R a+rX "$work/bin" "$work/config"
chown -R "$owner" "$work/home" "$work/config"

hz=$(getconf CLK_TCK)
# ticks_of PID...: CPU ticks of these processes and their children.
ticks_of() {
  local total=0 pid
  for pid in "$@" $(for p in "$@"; do pgrep -P "$p" || true; done); do
    [[ -r /proc/$pid/stat ]] || continue
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat")))
  done
  echo "$total"
}
# ticks_self PID: the CPU ticks of this process alone.
ticks_self() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
now_ms() { date +%s%3N; }
# share TICKS: TICKS over $seconds as a percentage of a core.
share() { awk -v t="$1" -v s="$seconds" -v hz="$hz" 'BEGIN { printf "%5.1f %%", t / hz / s * 100 }'; }

# A session: its own runtime folder and bus; as_user runs a command in it.
session() {
  name=$1
  export XDG_RUNTIME_DIR=$work/runtime-$name
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  chown "$owner" "$XDG_RUNTIME_DIR"
  bus=unix:path=$XDG_RUNTIME_DIR/bus
  as_user --exec dbus-daemon --session --address="$bus" --nofork --nopidfile >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [[ -S $XDG_RUNTIME_DIR/bus ]] && break; sleep 0.1; done
}
as_user() {
  local mode=$1
  [[ $mode == --exec ]] && shift
  local command=("${as[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR"
    XDG_CONFIG_HOME="$work/config" DBUS_SESSION_BUS_ADDRESS="$bus" WAYLAND_DISPLAY="${display:-wayland-bench}"
    ${extra:-} "$@")
  if [[ $mode == --exec ]]; then exec "${command[@]}"; else "${command[@]}"; fi
}
# up: the compositor's socket is there within 20 s; sets display to its name.
up() {
  for _ in $(seq 200); do
    display=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* 2>/dev/null | grep -v lock | head -n1 || true)
    [[ -n $display ]] && return 0
    sleep 0.1
  done
  echo "compositors: $name did not start: $(tail -n2 "$work/$name.log")" >&2
  return 1
}

# measure COMPOSITOR_PID SAVER_PID|-: the shares over $seconds after two seconds.
measure() {
  local c0 s0 c1 s1
  sleep 2
  c0=$(ticks_self "$1")
  [[ $2 == - ]] || s0=$(ticks_of "$2")
  sleep "$seconds"
  c1=$(ticks_self "$1")
  [[ $2 == - ]] || s1=$(ticks_of "$2")
  if [[ $2 == - ]]; then
    printf '  %-10s alone:      compositor %s\n' "$name" "$(share $((c1 - c0)))"
  else
    printf '  %-10s with /s:    compositor %s   saver %s\n' \
      "$name" "$(share $((c1 - c0)))" "$(share $((s1 - s0)))"
  fi
}
# second: a second /s while the first runs, with its protocol traced.
second() {
  local start status toplevels
  start=$(now_ms)
  status=0
  extra=WAYLAND_DEBUG=client as_user timeout 10 "$bin" /s >"$work/second.log" 2>&1 || status=$?
  toplevels=$(grep -c 'get_toplevel\|get_layer_surface' "$work/second.log" || true)
  printf '  %-10s second /s:  status %d in %d ms, %d toplevel or layer requests, %d lines on stderr\n' \
    "$name" "$status" $(($(now_ms) - start)) "$toplevels" "$(grep -vc '^\[' "$work/second.log" || true)"
}
end_session() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
  display=""
}

echo "each headless with one output of 1920x1080, eight galaxies at 20 ms ticks; $seconds s each"

if command -v cage >/dev/null; then
  # cage runs one client: the saver, started by it; alone it runs a client that only waits.
  session cage
  extra="WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman" \
    as_user --exec cage -s -- sleep 1000 >"$work/cage.log" 2>&1 &
  pids+=($!)
  up && measure "${pids[-1]}" -
  end_session
  session cage
  extra="WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman" \
    as_user --exec cage -s -- "$bin" /s >"$work/cage.log" 2>&1 &
  cage=$!
  pids+=($cage)
  if up; then
    saver=""
    for _ in $(seq 200); do
      saver=$(pgrep -P "$cage" | head -n1 || true)
      [[ -n $saver ]] && break
      sleep 0.1
    done
    measure "$cage" "$saver"
    second
  fi
  end_session
fi

# compositor NAME COMMAND...: the compositor alone, then with /s, then a second /s, in a session
# of its own (extra, when set, is in the compositor's environment and its clients').
compositor() {
  local name=$1 pid
  shift
  session "$name"
  as_user --exec "$@" >"$work/$name.log" 2>&1 &
  pid=$!
  pids+=($pid)
  if up; then
    measure "$pid" -
    as_user --exec "$bin" /s >"$work/saver.log" 2>&1 &
    saver=$!
    pids+=($saver)
    measure "$pid" "$saver"
    second
  fi
  end_session
}

command -v weston >/dev/null && compositor weston weston --backend=headless-backend.so --use-pixman \
  --width=1920 --height=1080 --socket=wayland-bench --idle-time=0
command -v mutter >/dev/null && compositor mutter mutter --headless --wayland --no-x11 \
  --wayland-display=wayland-bench --virtual-monitor 1920x1080
[[ -x $work/bin/kwin_wayland ]] && extra="KWIN_WAYLAND_NO_PERMISSION_CHECKS=1" compositor kwin \
  "$work/bin/kwin_wayland" --virtual --width 1920 --height 1080 --socket wayland-bench
exit 0
