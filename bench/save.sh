#!/usr/bin/env bash
# Saves under faults, on a slow disk (every fsync and fdatasync of the dialog delayed 10 ms by
# the tests' interposer): how often a save ends mixed. Not a test: it counts, it does not judge.
#   bench/save.sh COSMORIA SLOW_SYNC [RUNS] [ROUNDS]
# RUNS (default 20): the dialog opens on a profile of non-default values, Defaults and OK are
#   clicked, and SIGKILL follows at a random moment 0-199 ms after OK. Counted: files left with
#   a mix of old and new values, temporary files left beside it, and temporary files still there
#   after the next save (a dialog opened on what is left, then OK).
# ROUNDS (default 40): two dialogs open on that profile; one clicks Defaults, the other clicks
#   its speed bar's left arrow (one step slower: Speed 51), then OK is clicked in both within a
#   few milliseconds. Counted: files left with a blend of the two dialogs' values, dialogs that
#   ended as saved although the file ended blended, dialogs told that the save failed, and
#   which dialog's values the file ended with. Before the rounds, the two dialogs open and the
#   second alone makes its change and saves it: the file must then hold Speed=51, else the
#   rounds would not be two different saves and the script stops.
# COSMORIA may be any build of the program, an older one too; SLOW_SYNC is the built
# tests/e2e/slow_sync.cpp (build/tests/libe2e_slow_sync.so).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tests/xvfb.sh"
cosmoria=${1:?usage: save.sh COSMORIA SLOW_SYNC [RUNS] [ROUNDS]}
slow_sync=$(realpath "${2:?usage: save.sh COSMORIA SLOW_SYNC [RUNS] [ROUNDS]}")
runs=${3:-20}
rounds=${4:-40}

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
top=$$
die() {
  echo "save: $*" >&2
  kill -TERM "$top"
  exit 1
}

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
# A home of its own: the dialog's saves would also reach a line of the user's ~/.xscreensaver.
export HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME/cosmoria" "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM XSCREENSAVER_WINDOW
folder=$XDG_CONFIG_HOME/cosmoria
profile=$folder/control.ini
printf '%s\n' "; the user's note" "[Desktop]" "Pattern=(None)" "[Screen Saver.Cosmoria]" Speed=50 Random=0 \
  NumGalaxy=5 StarSize=1 Wrap=1 Erase=1 Cls=0 "[Last]" "x = 1" >"$work/old"
sed -e 's/^Speed=50$/Speed=20/; s/^Random=0$/Random=1/; s/^NumGalaxy=5$/NumGalaxy=3/' \
  -e 's/^Wrap=1$/Wrap=0/; s/^Erase=1$/Erase=0/; s/^Cls=0$/Cls=1/' "$work/old" >"$work/new"
sed 's/^Speed=50$/Speed=51/' "$work/old" >"$work/other"   # the second dialog's: one step slower

start_xvfb "$work" -noreset -screen 0 1024x768x24 || die "Xvfb did not start: $(cat "$work/xvfb.log")"
pids+=("$server")

# dialog PID: waits for the dialog window of that process; prints its id and size.
dialog() {
  local id
  id=$(find_window 10 --all --pid "$1" --name '^Cosmoria Configuration$') || die "no dialog window for process $1"
  local info
  info=$(xwininfo -id "$id")
  echo "$id $(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<<"$info") $(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<<"$info")"
}
# at ID W H X Y: the mousemove arguments for a point in dialog units (197 x 145 of them).
at() { echo "--window $1 $((($4 * $2 + 98) / 197)) $((($5 * $3 + 72) / 145))"; }
no_window() { ! xdotool search --onlyvisible --name '^Cosmoria' >/dev/null; }
gone() { wait_for 3000 no_window || die "a dialog window stayed"; }
start() {
  LD_PRELOAD=$slow_sync "$cosmoria" /c >/dev/null 2>>"$work/stderr" &
  pids+=($!)
  started=$!
}
temporaries() { find "$folder" -maxdepth 1 -name '.control.ini.*' | wc -l; }
kind() {
  if cmp -s "$profile" "$work/old"; then
    echo old
  elif cmp -s "$profile" "$work/new"; then
    echo new
  elif cmp -s "$profile" "$work/other"; then
    echo other
  else
    echo mixed
  fi
}

mixed=0 left=0 stayed=0 old=0 new=0
for ((run = 0; run < runs; ++run)); do
  cp "$work/old" "$profile"
  start
  read -r id w h <<<"$(dialog "$started")"
  xdotool mousemove $(at "$id" "$w" "$h" 164 47) click --delay 1 1   # Defaults
  xdotool mousemove $(at "$id" "$w" "$h" 164 12)                     # onto OK
  sleep 0.2
  xdotool click --delay 1 1
  sleep "$(printf '0.%03d' $((RANDOM % 200)))"
  kill -KILL "$started" 2>/dev/null
  wait "$started" 2>/dev/null
  case $(kind) in
    mixed) ((++mixed)) ;;
    old) ((++old)) ;;
    new) ((++new)) ;;
  esac
  (($(temporaries) > 0)) && ((++left))
  gone
  start
  read -r id w h <<<"$(dialog "$started")"
  xdotool mousemove $(at "$id" "$w" "$h" 164 12) click --delay 1 1
  for ((i = 0; i < 300; ++i)); do
    kill -0 "$started" 2>/dev/null || break
    sleep 0.01
  done
  kill -KILL "$started" 2>/dev/null
  wait "$started" 2>/dev/null
  (($(temporaries) > 0)) && ((++stayed))
  find "$folder" -maxdepth 1 -name '.control.ini.*' -delete
  gone
done
echo "killed at a random moment 0-199 ms after OK, fsync 10 ms: $runs runs"
echo "  mixed old and new values   $mixed of $runs   (old whole $old, new whole $new)"
echo "  temporary file left        $left of $runs"
echo "  ... still there after the next save   $stayed of $runs"

# ended PID: 0 when the dialog ended (as saved), 1 when it shows the failure box, 2 neither yet.
ended() {
  if ! kill -0 "$1" 2>/dev/null; then
    wait "$1" 2>/dev/null
    return 0
  fi
  xdotool search --all --onlyvisible --pid "$1" --name '^Cosmoria$' >/dev/null 2>&1 && return 1
  return 2
}
# The second dialog's change, with the first dialog open beside it as in the rounds but left
# alone: it must reach the file.
slower() { xdotool mousemove $(at "$1" "$2" "$3" 19 28) click --delay 1 1; }   # the bar's left arrow
cp "$work/old" "$profile"
start
a=$started
start
b=$started
read -r ida wa ha <<<"$(dialog "$a")"
read -r idb wb hb <<<"$(dialog "$b")"
xdotool windowmove "$ida" 0 0 windowmove "$idb" 500 0
sleep 0.2
slower "$idb" "$wb" "$hb"
xdotool mousemove $(at "$idb" "$wb" "$hb" 164 12) click --delay 1 1
for ((i = 0; i < 300; ++i)); do
  kill -0 "$b" 2>/dev/null || break
  sleep 0.01
done
kill -KILL "$a" "$b" 2>/dev/null
wait "$a" "$b" 2>/dev/null
[[ $(kind) == other ]] || die "the second dialog's change did not reach the file: it holds $(grep '^Speed=' "$profile")"
echo "the second dialog's change, the first one open beside it: $(grep '^Speed=' "$profile") saved (was Speed=50)"
gone

blended=0 claimed=0 told=0 ended_new=0 ended_other=0
for ((round = 0; round < rounds; ++round)); do
  cp "$work/old" "$profile"
  start
  a=$started
  start
  b=$started
  read -r ida wa ha <<<"$(dialog "$a")"
  read -r idb wb hb <<<"$(dialog "$b")"
  xdotool windowmove "$ida" 0 0 windowmove "$idb" 500 0
  sleep 0.2
  xdotool mousemove $(at "$ida" "$wa" "$ha" 164 47) click --delay 1 1   # Defaults in one of them
  slower "$idb" "$wb" "$hb"                                              # the other's bar a step
  xdotool mousemove $(at "$ida" "$wa" "$ha" 164 12)
  sleep 0.2
  xdotool click --delay 1 1 mousemove $(at "$idb" "$wb" "$hb" 164 12) click --delay 1 1
  result=()
  for pid in "$a" "$b"; do
    for ((i = 0; i < 300; ++i)); do
      ended "$pid"
      r=$?
      ((r < 2)) && break
      sleep 0.01
    done
    result+=("$r")
  done
  case $(kind) in
    new) ((++ended_new)) ;;
    other) ((++ended_other)) ;;
  esac
  if [[ $(kind) == mixed ]]; then
    ((++blended))
    for r in "${result[@]}"; do ((r == 0)) && ((++claimed)); done
  fi
  for r in "${result[@]}"; do ((r == 1)) && ((++told)); done
  kill -KILL "$a" "$b" 2>/dev/null
  wait "$a" "$b" 2>/dev/null
  find "$folder" -maxdepth 1 -name '.control.ini.*' -delete
  gone
done
echo "two dialogs pressing OK within a few ms, fsync 10 ms: $rounds rounds"
echo "  blended values of the two  $blended of $rounds   (Defaults' whole $ended_new, Speed=51 whole $ended_other)"
echo "  dialogs that ended as saved in a blended round   $claimed"
echo "  dialogs told the save failed   $told of $((2 * rounds))"
