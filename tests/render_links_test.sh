#!/usr/bin/env bash
# What --render follows: never a link another user could have planted (theirs, in a sticky folder
# everyone may write into), wherever it stands on the way to the picture: one line, exit 2, and
# nothing written anywhere. The user's own links, and the folder owner's, are followed; and a new
# picture's mode is 0666 less the umask, an old one's its permission bits, never a set-id bit,
# never the mode of what a link leads to. And the toolkit program that runs the render: one that
# another user put where a copy of the saver program in a shared folder would look is not run.
# Another user's links and files need root: skipped otherwise.
# Usage: render_links_test.sh COSMORIA
set -u
bin=$1
if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: another user's links need root (chown -h)"
  exit 77
fi
other=$(id -u nobody 2>/dev/null) || { echo "SKIP: no user nobody to own the links"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
umask 027
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }
shared=$work/shared private=$work/private
mkdir -m 1777 "$shared" "$work/theirs-shared"
chown "$other" "$work/theirs-shared"
mkdir -m 700 "$private"
mkfifo "$private/fifo"
# link FOLDER/NAME TARGET OWNER
link() { ln -s "$2" "$1" && chown -h "$3" "$1"; }
link "$shared/planted" "$private/victim" "$other"
picture=(--size 16x10 --ticks 2 --seed 1)
png_header=$(printf '\x89PNG')

# NAME | TARGET | OWNER | outcome: refused, replaced (the link gives way to the picture) or
# through (written into what it leads to)
rows=(
  "$shared/theirs.png|$private/victim|$other|refused|another user's link to a file"
  "$shared/theirs-gone.png|$private/gone|$other|refused|another user's link to nothing"
  "$shared/theirs-fifo|$private/fifo|$other|refused|another user's link to a named pipe"
  "$shared/theirs-folder|$private|$other|refused|another user's link as a folder on the way"
  "$shared/mine-to-theirs.png|planted|0|refused|the user's link to another user's link"
  "$shared/mine.png|$private/victim|0|replaced|the user's own link to a file"
  "$shared/mine-fifo|$private/fifo|0|through|the user's own link to a named pipe"
  "$work/theirs-shared/own.png|$private/victim|$other|replaced|the folder owner's link"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name target owner outcome why <<<"$row"
  printf "root's data" >"$private/victim"
  chmod 4755 "$private/victim"
  rm -f "$private/gone"
  link "$name" "$target" "$owner"
  dest=$name
  [[ $name == */theirs-folder ]] && dest=$name/x.png
  reader=
  if [[ $outcome == through ]]; then
    timeout 30 cat "$private/fifo" >"$work/from-fifo" &
    reader=$!
  fi
  # A link followed to a named pipe without a reader would wait: the timeout tells.
  timeout 30 "$bin" --render "$dest" "${picture[@]}" >"$work/out" 2>"$work/err"
  rc=$?
  [[ -n $reader ]] && wait "$reader"
  check "$why: the file it leads to is untouched" \
    '[[ $(cat "$private/victim") == "root'"'"'s data" && $(stat -c %a "$private/victim") == 4755 ]]'
  check "$why: nothing made in the private folder: $(ls "$private" | tr "\n" " ")" \
    '[[ $(ls "$private" | tr "\n" " ") == "fifo victim " ]]'
  case $outcome in
    refused)
      check "$why: exit 2 (got $rc)" '[[ $rc -eq 2 ]]'
      check "$why: one line saying why: $(cat "$work/err")" \
        '[[ $(wc -l <"$work/err") -eq 1 ]] && grep -q "^cosmoria: cannot write .*is a link that another user could have planted" "$work/err"'
      check "$why: the link stays" '[[ -L $name ]]'
      ;;
    replaced)
      check "$why: exit 0 (got $rc), nothing said: $(cat "$work/err")" '[[ $rc -eq 0 && ! -s "$work/err" ]]'
      check "$why: a picture in the link's place" '[[ ! -L $name && $(head -c 4 "$name") == "$png_header" ]]'
      check "$why: a new file's mode, 0666 less the umask (got $(stat -c %a "$name"))" '[[ $(stat -c %a "$name") == 640 ]]'
      ;;
    through)
      check "$why: exit 0 (got $rc), nothing said: $(cat "$work/err")" '[[ $rc -eq 0 && ! -s "$work/err" ]]'
      check "$why: the picture came through the pipe" '[[ $(head -c 4 "$work/from-fifo") == "$png_header" ]]'
      check "$why: the link stays" '[[ -L $name ]]'
      ;;
  esac
  check "$why: nothing left beside it: $(ls "$(dirname "$name")" | grep -E '\.[A-Za-z0-9]{6}$')" \
    '[[ -z $(ls "$(dirname "$name")" | grep -E "\.[A-Za-z0-9]{6}$") ]]'
  rm -f "$name"
done

# Modes without links: an old picture's permission bits stay but a set-id bit never does.
# OLD MODE (none: a new name) | MODE AFTER
for row in "none 640" "4755 755" "2640 640" "600 600"; do
  read -r old want <<<"$row"
  rm -f "$work/mode.png"
  if [[ $old != none ]]; then
    : >"$work/mode.png"
    chmod "$old" "$work/mode.png"
  fi
  "$bin" --render "$work/mode.png" "${picture[@]}" 2>"$work/err"
  check "old mode $old: mode $want after (got $(stat -c %a "$work/mode.png")): $(cat "$work/err")" \
    '[[ $(stat -c %a "$work/mode.png") == "$want" ]]'
done
# A copy of the saver program in a shared sticky folder, and another user's libexec/ beside it.
mkdir -m 1777 "$work/prefix"
mkdir "$work/prefix/bin"
cp "$bin" "$work/prefix/bin/"
mkdir -p "$work/prefix/libexec/cosmoria"
printf '#!/bin/sh\necho planted >"%s"\n' "$work/ran" >"$work/prefix/libexec/cosmoria/cosmoria-qt"
chmod 755 "$work/prefix/libexec/cosmoria/cosmoria-qt"
chown -R "$other" "$work/prefix/libexec"
"$work/prefix/bin/cosmoria" --render "$work/planted.png" "${picture[@]}" >"$work/out" 2>"$work/err"
rc=$?
check "a planted toolkit program: exit 2 (got $rc)" '[[ $rc -eq 2 ]]'
check "a planted toolkit program: not run" '[[ ! -e $work/ran ]]'
check "a planted toolkit program: one line saying why: $(cat "$work/err")" \
  '[[ $(wc -l <"$work/err") -eq 1 ]] && grep -q "^cosmoria: --render needs cosmoria-qt, but .*prefix/libexec, on the way to it, belongs to .*, neither root nor you: not run$" "$work/err"'
exit $fail
