#!/usr/bin/env bash
# cosmoria --autostart on and off, end to end, in a scratch configuration folder: the entry
# written where the XDG rules put it, clean under desktop-file-validate, its Exec read back as a
# session reads it (GLib's rules) naming this very program, the folder made private, off
# removing it, the bad inputs, and planted links refused.
#
#   autostart_test.sh PROGRAM
set -u
bin=$(readlink -f "$1")
command -v desktop-file-validate >/dev/null || { echo "SKIP: no desktop-file-validate (desktop-file-utils)"; exit 77; }
/usr/bin/python3 -c 'import gi.repository.GLib' 2>/dev/null || { echo "SKIP: python3 has no gi module"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The Exec line's words as GLib's launcher makes them, one a line: the field codes expanded
# with no files given ("%%" is a '%', any other code is dropped), then split as a shell would.
exec_words() {
  /usr/bin/python3 -c '
import re, sys
from gi.repository import GLib
k = GLib.KeyFile()
k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
line = re.sub("%(.)", lambda m: "%" if m.group(1) == "%" else "", k.get_string("Desktop Entry", "Exec"))
for word in GLib.shell_parse_argv(line)[1]:
    print(word)' "$1"
}
# run NAME PROGRAM ARGS...: the program in a scratch environment, its output in $work/NAME.out
# and .err, its status in $status.
run() {
  local name=$1 program=$2
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY "${environment[@]}" "$program" "$@" >"$work/$name.out" 2>"$work/$name.err"
  status=$?
}
one_line() { [[ $(wc -l <"$1") == 1 ]]; }

# Where each start finds the folder, and which PATH, and what Exec must then say.
build_folder=$(dirname "$bin")
odd="$work/odd \"folder\" \$HOME \\ 100% it's"
mkdir -p "$odd" && cp "$bin" "$odd/cosmoria"
other="$work/other" && mkdir -p "$other" && cp "$bin" "$other/cosmoria"
# Each case: name | XDG_CONFIG_HOME (empty: unset) | PATH | the program run | Exec's first word.
cases=(
  "on PATH|$work/config|$build_folder:/usr/bin:/bin|$bin|cosmoria"
  "not on PATH|$work/config|/usr/bin:/bin|$bin|$bin"
  "another cosmoria first on PATH|$work/config|$other:$build_folder:/usr/bin|$bin|$bin"
  "a path that must be quoted|$work/config|/usr/bin:/bin|$odd/cosmoria|$odd/cosmoria"
  "HOME's folder without XDG_CONFIG_HOME||/usr/bin:/bin|$bin|$bin"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r why config path program first <<<"$entry"
  rm -rf "$work/config" "$work/home"
  mkdir -p "$work/home"
  if [[ -n $config ]]; then environment=(XDG_CONFIG_HOME="$config"); else environment=(-u XDG_CONFIG_HOME); fi
  environment+=(HOME="$work/home" PATH="$path")
  folder=${config:-$work/home/.config}/autostart
  file="$folder/cosmoria-idle.desktop"

  run on "$program" --autostart 600
  ((status == 0)) || { fail "$why: --autostart 600: status $status: $(head -n1 "$work/on.err")"; continue; }
  [[ ! -s "$work/on.err" ]] || fail "$why: --autostart 600 wrote to standard error: $(head -n1 "$work/on.err")"
  one_line "$work/on.out" && [[ $(cat "$work/on.out") == "Wrote $file: "* ]] ||
    fail "$why: --autostart 600 said: $(cat "$work/on.out")"
  [[ -f $file ]] || { fail "$why: no $file"; continue; }
  out=$(desktop-file-validate "$file" 2>&1) && [[ -z $out ]] || fail "$why: desktop-file-validate: $out"
  mapfile -t words < <(exec_words "$file")
  [[ "${words[*]}" == "$first --idle 600" && ${#words[@]} == 3 ]] ||
    fail "$why: Exec runs $(printf '[%s] ' "${words[@]}"), not [$first] [--idle] [600]"
  [[ $(stat -c %a "$folder") == 700 ]] || fail "$why: the folder was made with mode $(stat -c %a "$folder")"
  grep -qx 'Type=Application' "$file" && grep -q '^Name=' "$file" || fail "$why: no Type or Name in the entry"

  run again "$program" --autostart 30
  ((status == 0)) && [[ $(cat "$work/again.out") == "Replaced $file: "* ]] ||
    fail "$why: a second --autostart said: $(cat "$work/again.out" "$work/again.err")"
  mapfile -t words < <(exec_words "$file")
  [[ ${words[2]-} == 30 ]] || fail "$why: the replaced entry runs $(printf '[%s] ' "${words[@]}")"
  [[ $(ls -A "$folder") == cosmoria-idle.desktop ]] || fail "$why: beside the entry: $(ls -A "$folder")"

  run off "$program" --autostart off
  ((status == 0)) && one_line "$work/off.out" && [[ $(cat "$work/off.out") == "Removed $file: "* ]] ||
    fail "$why: --autostart off: status $status, said: $(cat "$work/off.out" "$work/off.err")"
  [[ ! -e $file ]] || fail "$why: --autostart off left $file"
  run none "$program" --autostart off
  ((status == 0)) && [[ $(cat "$work/none.out") == "There is no $file: nothing to remove." ]] ||
    fail "$why: off with no entry: status $status, said: $(cat "$work/none.out" "$work/none.err")"
done

environment=(HOME="$work/home" XDG_CONFIG_HOME="$work/config" PATH=/usr/bin:/bin)
rm -rf "$work/config"
# Bad input: one line of what was wrong (then the usage), status 2, nothing written.
for args in "--autostart" "--autostart 0" "--autostart x" "--autostart 86401" "--autostart 600 /s"; do
  # shellcheck disable=SC2086  # the arguments are words
  run bad "$bin" $args
  ((status == 2)) || fail "cosmoria $args: status $status"
  [[ $(head -n1 "$work/bad.err") == "cosmoria: --autostart "* ]] || fail "cosmoria $args said: $(head -n1 "$work/bad.err")"
  [[ ! -s "$work/bad.out" ]] || fail "cosmoria $args wrote to standard output"
  [[ ! -e "$work/config" ]] || fail "cosmoria $args made $work/config"
done

# Planted: the entry a link to a file of someone else's, the folder a link to one everyone may
# write. Both refused in one line, on and off alike, and nothing changed.
for plant in entry folder; do
  rm -rf "$work/config" "$work/shared" && mkdir -m 700 -p "$work/config"
  echo "someone else's" >"$work/target"
  if [[ $plant == entry ]]; then
    mkdir -m 700 "$work/config/autostart"
    ln -s "$work/target" "$work/config/autostart/cosmoria-idle.desktop"
  else
    mkdir -m 1777 "$work/shared"
    ln -s "$work/shared" "$work/config/autostart"
  fi
  before=$(cd "$work" && find config shared target -printf '%p %y %m %l\n' 2>/dev/null | sort)
  for args in "--autostart 600" "--autostart off"; do
    # shellcheck disable=SC2086
    run planted "$bin" $args
    ((status == 2)) && one_line "$work/planted.err" && [[ ! -s "$work/planted.out" ]] ||
      fail "planted $plant, cosmoria $args: status $status, said: $(cat "$work/planted.out" "$work/planted.err")"
    [[ $(cat "$work/target") == "someone else's" ]] || fail "planted $plant, cosmoria $args wrote through the link"
    after=$(cd "$work" && find config shared target -printf '%p %y %m %l\n' 2>/dev/null | sort)
    [[ $after == "$before" ]] || fail "planted $plant, cosmoria $args changed: $(diff <(echo "$before") <(echo "$after"))"
  done
done

if ((failures)); then echo "autostart: $failures failure(s)"; exit 1; fi
echo "autostart: ok"
