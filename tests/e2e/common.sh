# Shared by the end-to-end scripts: a scratch folder with its own configuration and runtime
# folders, processes killed on exit, a private Xvfb per case (../xvfb.sh), and waiting for a
# process to end.
# The caller sets case_name before sourcing this file.

work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM XSCREENSAVER_WINDOW
started=()
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"

cleanup() {
  # A server a case stopped (SIGSTOP) hears SIGTERM only once it runs again.
  for pid in "${started[@]}"; do kill -CONT "$pid" 2>/dev/null; done
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($case_name): $*" >&2
  exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
alive() { kill -0 "$1" 2>/dev/null; }

# start_x WIDTH HEIGHT [server options]: sets DISPLAY; $depth (default 24) is the screen's depth.
start_x() {
  local w=$1 h=$2
  shift 2
  start_xvfb "$work" -noreset -screen 0 "${w}x${h}x${depth:-24}" "$@"
  local up=$?
  started+=($server)
  ((up == 0)) || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
}

# start_program ARGS...: the built program in the background, its output in files; sets program.
start_program() {
  "$COSMORIA" "$@" >"$work/stdout" 2>"$work/stderr" &
  program=$!
  started+=($program)
}

# wait_exit PID [MILLISECONDS]: waits for the process to end (at most $patience ms unless told);
# sets status; fails when it does not.
wait_exit() {
  local limit=${2:-$patience}
  wait_for "$limit" ended "$1" || fail "process still running $limit ms later"
  wait "$1"
  status=$?
}
ended() { ! alive "$1"; }
