# Shared by the sway end-to-end cases and the Wayland benchmark: a headless sway drawn by pixman,
# run as an ordinary user (sway refuses root; as root the session is the user nobody's), and its
# clients run in that session with nothing else of the caller's environment. The caller has set
# work (a scratch folder), XDG_RUNTIME_DIR and XDG_CONFIG_HOME, and makes $work/home.

# The command prefix that runs as the session's user, and that user as uid:gid.
if (($(id -u) == 0)); then
  sway_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  sway_owner=65534:65534
else
  sway_as=()
  sway_owner=$(id -u):$(id -g)
fi

# sway_run [--exec] COMMAND...: COMMAND in the session as its user; --exec in a background job,
# so that the job's pid is the command's own. WAYLAND_DEBUG=1 when debug is set.
sway_run() {
  local mode=$1
  [[ $mode == --exec ]] && shift
  local command=("${sway_as[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR"
    XDG_CONFIG_HOME="$XDG_CONFIG_HOME" WAYLAND_DISPLAY="${WAYLAND_DISPLAY:-}" SWAYSOCK="${SWAYSOCK:-}"
    ${debug:+WAYLAND_DEBUG=1} "$@")
  if [[ $mode == --exec ]]; then exec "${command[@]}"; else "${command[@]}"; fi
}

# start_sway CONFIG OUTPUTS LOG [OPTION...]: sway headless with OUTPUTS outputs and OPTIONs (as
# -D noscanout); sets sway_pid, and WAYLAND_DISPLAY and SWAYSOCK once its sockets are there.
# Status 1 when they are not within $patience ms (tests/xvfb.sh, sourced first, has wait_for and
# patience).
start_sway() {
  local config=$1 outputs=$2 log=$3 up=0
  shift 3
  chmod a+r "$config"
  # No SWAYSOCK for sway itself: an empty one would stop it making its socket.
  "${sway_as[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="$outputs" WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$config" "$@" >"$log" 2>&1 &
  sway_pid=$!
  wait_for "$patience" sway_sockets || up=1
  export WAYLAND_DISPLAY SWAYSOCK
  return $up
}
# sway_sockets: sets WAYLAND_DISPLAY and SWAYSOCK to the sockets in the runtime folder; status 1
# while one of them is missing.
sway_sockets() {
  WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* 2>/dev/null | grep -v lock | head -n1 || true)
  SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -n1 || true)
  [[ -n $WAYLAND_DISPLAY && -n $SWAYSOCK ]]
}
