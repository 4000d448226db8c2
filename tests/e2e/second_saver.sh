# Sourced by the Wayland cases: a second saver started while one runs must end by itself, status
# 0, with no surface asked for and nothing said. The case defines start_as NAME ARGS... (the
# program in its session with WAYLAND_DEBUG's log, its output in $work/out/NAME.out and
# $work/out/NAME.err, the variable NAME set to its process id); common.sh gives wait_exit.

mkdir -p "$work/out"
# toplevels NAME, layers NAME: how many xdg_toplevel or layer surfaces the program's log asked for.
toplevels() { grep -c 'get_toplevel' "$work/out/$1.err" || true; }
layers() { grep -c 'get_layer_surface' "$work/out/$1.err" || true; }
# lines NAME: what the program said itself (WAYLAND_DEBUG's lines left out).
lines() { grep -v '^\[' "$work/out/$1.err" | grep -v '^ *-> \|^$' || true; }

# quiet_second NAME ARGS...: ends by itself, status 0, no surface asked for, nothing said.
quiet_second() {
  local name=$1 t0
  shift
  t0=$(now_ms)
  start_as "$name" "$@"
  wait_exit "${!name}"
  echo "second '$*' ended in $(($(now_ms) - t0)) ms" >&2
  ((status == 0)) || fail "second '$*': status $status: $(lines "$name")"
  (($(toplevels "$name") == 0 && $(layers "$name") == 0)) || fail "second '$*' made a surface"
  [[ -z $(lines "$name") && ! -s "$work/out/$name.out" ]] || fail "second '$*' printed: $(lines "$name")"
}
