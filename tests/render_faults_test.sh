#!/usr/bin/env bash
# What a render leaves when it cannot finish, on file systems with and without unnamed files
# (the second through NO_TMPFILE, an LD_PRELOAD library that makes O_TMPFILE fail as NFS, vfat
# or CIFS would):
#   full_disk: a full file system is told with the system's reason, in one line, exit 2, the old
#     file kept and nothing else left (a small tmpfs: needs root, else skipped with 77);
#   signals:   SIGTERM, SIGINT or SIGHUP part-way leaves the old file and nothing else, ends the
#     render with that signal, and clears the progress line standing on a terminal;
#   no_proc:   without /proc (a chroot, a container without it: here /proc covered by an empty
#     tmpfs in a mount namespace of the test's own), an unnamed new file cannot be linked in, so
#     the render writes a named one: the picture made, nothing else left (skipped with 77 where
#     no mount namespace can be made).
# Usage: render_faults_test.sh full_disk|signals|no_proc COSMORIA NO_TMPFILE
set -u
# Job control, so that a job started with & does not ignore SIGINT as it would in a script.
set -m
what=$1
bin=$2
no_tmpfile=$3
work=$(mktemp -d)
mounted=
cleanup() {
  [[ -n $mounted ]] && umount "$mounted"
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
fail=0
cases=0
failed=0
# check WHAT EXPRESSION: one check of the current case.
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; case_failed=1; fi; }
begin_case() { case_failed=0; cases=$((cases + 1)); }
end_case() { failed=$((failed + case_failed)); }
# preload MODE: the LD_PRELOAD value for "unnamed" (the file system's own) or "named".
preload() { [[ $1 == named ]] && echo "$no_tmpfile" || echo ""; }

full_disk() {
  if [[ $(id -u) -ne 0 ]]; then
    echo "full_disk needs root to mount a small tmpfs: skipped"
    exit 77
  fi
  mkdir "$work/full"
  if ! mount -t tmpfs -o size=64k,mode=0700 cosmoria-full "$work/full" 2>"$work/err"; then
    echo "full_disk cannot mount a small tmpfs here ($(cat "$work/err")): skipped"
    exit 77
  fi
  mounted="$work/full"
  # FORMAT ARGUMENTS | each gives more bytes than the 4 KiB left beside a 60,000-byte file
  local pictures=(
    "png --size 2000x2000 --ticks 200 --seed 1"
    "gif --size 320x200 --ticks 60 --seed 1"
  )
  local row format args mode old
  for row in "${pictures[@]}"; do
    read -r format args <<<"$row"
    for mode in unnamed named; do
      for old in none kept; do
        begin_case
        local name="$work/full/picture.$format" why="$format, $mode new file, old file: $old"
        find "$work/full" -mindepth 1 -delete
        if [[ $old == kept ]]; then
          head -c 60000 /dev/urandom >"$name"
          cp "$name" "$work/old"
        else
          head -c 60000 /dev/urandom >"$work/full/filler"
        fi
        # shellcheck disable=SC2086
        LD_PRELOAD=$(preload "$mode") "$bin" --render "$name" $args >"$work/out" 2>"$work/err"
        local rc=$?
        check "$why: exit 2 (got $rc)" '[[ $rc -eq 2 ]]'
        check "$why: one line with the system's reason: $(cat "$work/err")" \
          '[[ $(wc -l <"$work/err") -eq 1 ]] && grep -qxF "cosmoria: cannot write $name: No space left on device" "$work/err"'
        if [[ $old == kept ]]; then
          check "$why: the old file is as it was" 'cmp -s "$name" "$work/old"'
          check "$why: nothing else left: $(ls -A "$work/full")" '[[ $(ls -A "$work/full") == "picture.$format" ]]'
        else
          check "$why: nothing left: $(ls -A "$work/full")" '[[ $(ls -A "$work/full") == filler ]]'
        fi
        end_case
      done
    done
  done
}

# wait_for_new_file PID MODE: until the render's new file exists (named: beside the old one;
# unnamed: an open file of the folder that has no name), at most about 10 s.
wait_for_new_file() {
  local pid=$1 mode=$2 i
  for ((i = 0; i < 200; i++)); do
    if [[ $mode == named ]]; then
      compgen -G "$work/picture.*.??????" >/dev/null && return 0
    else
      ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF "$work/#" && return 0
    fi
    sleep 0.05
  done
  return 1
}

signals() {
  local endless="--size 320x200 --ticks 4000000000 --seed 3"
  local signal format mode
  for signal in TERM INT HUP; do
    for format in png gif; do
      for mode in named unnamed; do
        begin_case
        local name="$work/picture.$format" why="SIG$signal, $format, $mode new file"
        find "$work" -mindepth 1 -maxdepth 1 -name 'picture*' -delete
        echo "the old picture" >"$name"
        # shellcheck disable=SC2086
        LD_PRELOAD=$(preload "$mode") "$bin" --render "$name" $endless >"$work/out" 2>"$work/err" &
        local pid=$!
        check "$why: the new file appeared" 'wait_for_new_file $pid $mode'
        kill -s "$signal" "$pid"
        wait "$pid"
        local rc=$? want=$((128 + $(kill -l "$signal")))
        check "$why: ended by the signal (status $want, got $rc)" '[[ $rc -eq $want ]]'
        check "$why: the old file is as it was" '[[ $(cat "$name") == "the old picture" ]]'
        check "$why: nothing else left: $(ls "$work" | grep picture | tr "\n" " ")" \
          '[[ $(ls "$work" | grep -c picture) -eq 1 ]]'
        check "$why: nothing said: $(cat "$work/err")" '[[ ! -s "$work/err" ]]'
        end_case
      done
    done
  done

  if ! command -v script >/dev/null; then
    echo "SKIP: the progress line needs script(1) for a terminal"
    return
  fi
  # On a terminal: Ctrl-C (SIGINT) or SIGTERM clears the line that stands there: the progress
  # line of a render, or the line of a named pipe that waits for its reader.
  # SIGNAL | DESTINATION | WHAT STANDS
  local row dest standing
  for row in "INT|picture.png|cosmoria: tick" "TERM|picture.png|cosmoria: tick" \
    "INT|picture.fifo|waiting for a reader" "HUP|picture.fifo|waiting for a reader"; do
    IFS='|' read -r signal dest standing <<<"$row"
    begin_case
    local why="SIG$signal on a terminal, $dest"
    rm -f "$work/pid" "$work/tty" "$work"/picture*
    if [[ $dest == *.fifo ]]; then
      mkfifo "$work/$dest"
    else
      echo "the old picture" >"$work/$dest"
    fi
    # exec: script(1) runs the command through $SHELL, and a shell that stays (dash, SHELL=/bin/sh)
    # would put its own "Terminated" on the terminal after the render's last line.
    LD_PRELOAD=$no_tmpfile script -qfec "exec sh -c 'echo \$\$ >\"$work/pid\"; exec \"$bin\" --render \"$work/$dest\" $endless'" \
      /dev/null >"$work/tty" 2>&1 &
    local terminal=$! i
    for ((i = 0; i < 200; i++)); do
      grep -qF "$standing" "$work/tty" 2>/dev/null && [[ -s $work/pid ]] && break
      sleep 0.05
    done
    check "$why: the line showed: $(cat "$work/tty")" 'grep -qF "$standing" "$work/tty"'
    kill -s "$signal" "$(cat "$work/pid")"
    wait "$terminal"
    # The last line is followed by a carriage return and a clear to the line's end.
    check "$why: the line was cleared: $(tail -c 60 "$work/tty" | od -An -c | tr -s " ")" \
      '[[ $(tail -c 4 "$work/tty" | od -An -tx1 | tr -d " \n") == "0d1b5b4b" ]]'
    if [[ $dest == *.fifo ]]; then
      check "$why: the named pipe is still one" '[[ -p "$work/$dest" ]]'
    else
      check "$why: the old file is as it was" '[[ $(cat "$work/$dest") == "the old picture" ]]'
    fi
    check "$why: nothing else left: $(ls "$work" | grep picture | tr "\n" " ")" '[[ $(ls "$work" | grep -c picture) -eq 1 ]]'
    end_case
  done
}

no_proc() {
  local enter
  if unshare --mount --propagation private true 2>/dev/null; then
    enter=(unshare --mount --propagation private)
  elif [[ -O $bin ]] && unshare --user --map-root-user --mount --propagation private true 2>/dev/null; then
    # Mapped as root there, the user still owns the build tree; root's own files would show as
    # an unmapped user's, whose toolkit program the saver program would rightly refuse.
    enter=(unshare --user --map-root-user --mount --propagation private)
  else
    echo "no_proc: no mount namespace can be made here to hide /proc in: skipped"
    exit 77
  fi
  # The saver program finds the toolkit program by the absolute name it was started by.
  local format old
  for format in png gif; do
    for old in none kept; do
      begin_case
      local name="$work/picture.$format" why="no /proc, $format, old file: $old"
      find "$work" -mindepth 1 -maxdepth 1 -name 'picture*' -delete
      [[ $old == kept ]] && echo "the old picture" >"$name"
      "${enter[@]}" sh -c 'mount -t tmpfs cosmoria-no-proc /proc && [ ! -e /proc/self ] && exec "$@"' sh \
        "$bin" --render "$name" --size 32x20 --ticks 5 --seed 2 >"$work/out" 2>"$work/err"
      local rc=$?
      check "$why: exit 0 (got $rc), nothing said: $(cat "$work/err")" '[[ $rc -eq 0 && ! -s "$work/err" ]]'
      check "$why: the picture written" '[[ $(head -c 3 "$name" | tr -d "\211") =~ ^(PN|GIF)$ ]]'
      check "$why: nothing else left: $(ls "$work" | grep picture | tr "\n" " ")" \
        '[[ $(ls "$work" | grep -c picture) -eq 1 ]]'
      end_case
    done
  done
}

case $what in
  full_disk) full_disk ;;
  signals) signals ;;
  no_proc) no_proc ;;
  *) echo "usage: $0 full_disk|signals|no_proc COSMORIA NO_TMPFILE" >&2; exit 2 ;;
esac
echo "$what: $failed of $cases cases failed"
exit $fail
