# Sourced by the end-to-end tests, the installed-tree tests and the benchmarks: a private Xvfb,
# a profile of known settings, and waiting for a condition or a window instead of sleeping.

# How long a condition is waited for before it counts as failed, in milliseconds: a ceiling
# only (a wait ends as soon as its condition holds), generous for a loaded machine.
patience=20000

# xvfb_session: a scratch folder in work with the configuration and runtime folders the program
# uses, no session bus, none of the caller's displays; on exit the processes in end_also, then
# the Xvfb in server, are ended and the folder removed.
xvfb_session() {
  work=$(mktemp -d)
  server=""
  end_also=()
  trap end_xvfb_session EXIT
  export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM XSCREENSAVER_WINDOW
}
end_xvfb_session() {
  local pid
  for pid in "${end_also[@]}" $server; do
    { kill "$pid" && wait "$pid"; } 2>/dev/null || true
  done
  rm -rf "$work"
}

# start_xvfb FOLDER OPTIONS...: Xvfb with OPTIONS, its log in FOLDER/xvfb.log; sets server (its
# process id) and DISPLAY. The server picks its own display number, so runs can go side by side.
# Status 1 when it has not come up within $patience ms.
start_xvfb() {
  local dir=$1 fd
  shift
  rm -f "$dir/display"
  exec {fd}>"$dir/display"
  Xvfb -displayfd "$fd" -nolisten tcp "$@" >"$dir/xvfb.log" 2>&1 &
  server=$!
  exec {fd}>&-
  wait_for "$patience" test -s "$dir/display" || return 1
  export DISPLAY=":$(head -n1 "$dir/display")"
}

# write_profile KEY=VALUE...: $XDG_CONFIG_HOME/cosmoria/control.ini holding the saver's section
# with these lines and nothing else.
write_profile() {
  mkdir -p "$XDG_CONFIG_HOME/cosmoria"
  printf '%s\n' "[Screen Saver.Cosmoria]" "$@" >"$XDG_CONFIG_HOME/cosmoria/control.ini"
}

# wait_for MILLISECONDS COMMAND...: runs COMMAND until it succeeds; status 1 when it has not
# within MILLISECONDS.
wait_for() {
  local limit=$1 start
  shift
  start=$(($(date +%s%N) / 1000000))
  until "$@"; do
    (($(date +%s%N) / 1000000 - start < limit)) || return 1
    sleep 0.01
  done
}

# find_window SECONDS SEARCH...: prints the first visible window that `xdotool search SEARCH`
# finds within SECONDS; status 1 when none shows.
find_window() {
  local id
  id=$(timeout "$1" xdotool search --sync --onlyvisible "${@:2}" 2>/dev/null | head -n1)
  [[ -n $id ]] && echo "$id"
}
