#!/usr/bin/env bash
# Start-up against an X server that goes away: how often a start ends in a death by a signal
# (an abort, exit 134, or a crash) or in more than one line of output. Not a test: run by hand.
#   bench/startup_faults.sh COSMORIA [KILLED] [ALONE] [LANES]
# Two parts, each spread over LANES (default 4) private Xvfb servers running side by side:
#   killed: KILLED starts (default 200), each on a fresh server that is killed (SIGKILL, or
#     $KILL_SIGNAL) at a random moment 0 to $KILL_MS (default 80) ms after the start;
#   alone:  ALONE starts (default 1700) on a live server without -noreset where the saver is
#     the only client, each ended with SIGTERM after $ALONE_MS (default 200) ms, so the server
#     resets whenever its last connection closes.
# The program runs as `cosmoria $ARGS` (default /s). Every start's exit status and line count
# are kept; core files are counted where the kernel writes them into the working folder.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tests/xvfb.sh"
server=""
cosmoria=$(realpath "${1:?usage: startup_faults.sh COSMORIA [KILLED] [ALONE] [LANES]}")
killed=${2:-200}
alone=${3:-1700}
lanes=${4:-4}
kill_ms=${KILL_MS:-80}
kill_signal=${KILL_SIGNAL:-KILL}
alone_ms=${ALONE_MS:-200}
read -r -a args <<<"${ARGS:-/s}"

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM XSCREENSAVER_WINDOW
ulimit -c unlimited 2>/dev/null

# start_server DIR [options]: a private Xvfb; sets server and DISPLAY.
start_server() {
  local dir=$1
  shift
  start_xvfb "$dir" -screen 0 640x480x24 "$@"
}

ms() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

# run_one DIR: the program in DIR (its core lands there), output in files; sets program.
run_one() {
  (cd "$1" && exec "$cosmoria" "${args[@]}" >"$1/out" 2>"$1/err") &
  program=$!
}

# finish DIR RESULTS: waits up to 10 s for the program and appends "status lines cores".
finish() {
  local dir=$1 i status cores
  for ((i = 0; i < 1000; ++i)); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.01
  done
  if kill -0 "$program" 2>/dev/null; then
    kill -KILL "$program"
    wait "$program"
    status=hang
  else
    wait "$program"
    status=$?
  fi
  cores=$(find "$dir" -maxdepth 1 -name 'core*' | wc -l)
  rm -f "$dir"/core*
  echo "$status $(cat "$dir/out" "$dir/err" | wc -l) $cores" >>"$2"
  # The first lines of every distinct failure, to see what was said.
  # (One short write per line, so that the lanes' lines never mix.)
  if [[ $status != 0 ]]; then echo "$(head -c 300 "$dir/err" | head -n 2 | tr '\n' '|')" >>"$2.said"; fi
}

lane_killed() {
  local dir="$work/killed$1" n=$2 i
  # Each lane runs in a subshell of its own: its server goes with it, however it ends.
  trap 'kill "$server" 2>/dev/null' EXIT
  mkdir -p "$dir/runtime"
  chmod 700 "$dir/runtime"
  export XDG_RUNTIME_DIR="$dir/runtime"
  for ((i = 0; i < n; ++i)); do
    start_server "$dir"
    run_one "$dir"
    sleep "$(ms $((RANDOM % (kill_ms + 1))))"
    kill -"$kill_signal" "$server"
    wait "$server" 2>/dev/null
    finish "$dir" "$work/killed.txt"
  done
}

lane_alone() {
  local dir="$work/alone$1" n=$2 i
  trap 'kill "$server" 2>/dev/null' EXIT
  mkdir -p "$dir/runtime"
  chmod 700 "$dir/runtime"
  export XDG_RUNTIME_DIR="$dir/runtime"
  start_server "$dir"
  for ((i = 0; i < n; ++i)); do
    run_one "$dir"
    sleep "$(ms "$alone_ms")"
    kill -TERM "$program" 2>/dev/null
    finish "$dir" "$work/alone.txt"
  done
  kill "$server"
  wait "$server" 2>/dev/null
}

# report NAME TITLE: the counts of one part.
report() {
  local file="$work/$1.txt"
  [[ -s "$file" ]] || return
  echo "$2"
  awk '{ n++; s[$1]++; if ($1 == 134) ab++; else if ($1 ~ /^[0-9]+$/ && $1 > 128) sig++
         if ($1 == "hang") hang++; if ($2 > 1) multi++; if ($1 != 0 && $2 == 0) silent++; cores += $3 }
       END { printf "  starts %d: aborts (exit 134) %d, other deaths by a signal %d, hangs %d, core files %d\n",
                    n, ab, sig, hang, cores
             printf "  failures with more than one line %d, failures with no line %d\n", multi, silent
             printf "  exit statuses:"; for (k in s) printf " %s x%d", k, s[k]; printf "\n" }' "$file"
  if [[ -s "$file.said" ]]; then
    echo "  what the failures said (first lines, most frequent first):"
    sed -E 's/:[0-9]+/:N/g; s/(atom|after|error) [0-9]+/\1 N/g' "$file.said" | sort | uniq -c | sort -rn | head -n 8 |
      sed 's/^/    /'
  fi
}

split() { local total=$1 lane=$2; echo $((total / lanes + (lane < total % lanes ? 1 : 0))); }

# The shell reports each death by a signal itself; those reports go to lanes.log, not here.
for ((l = 0; l < lanes; ++l)); do lane_killed "$l" "$(split "$killed" "$l")" 2>>"$work/lanes.log" & done
wait
report killed "killed: cosmoria ${args[*]} on a server killed (SIG$kill_signal) 0-$kill_ms ms after the start"
for ((l = 0; l < lanes; ++l)); do lane_alone "$l" "$(split "$alone" "$l")" 2>>"$work/lanes.log" & done
wait
report alone "alone: cosmoria ${args[*]} as the only client of a server without -noreset, SIGTERM after $alone_ms ms"
