#!/usr/bin/env bash
# The installed tree under the real saver daemons, each case on its own X server and session
# bus, inside a private mount and process namespace: the installed tree is laid over /usr
# there (mate-screensaver runs savers from its own folders under /usr only, and xscreensaver's
# settings program reads its descriptions from /usr/share/xscreensaver/config), and every
# process a case starts ends with the namespace.
#
#   daemon_test.sh CASE PREFIX DAEMON_TREE
#
# CASE is mate, xscreensaver, xscreensaver_settings, xscreensaver_add (cosmoria
# --xscreensaver-add and --xscreensaver-remove on the daemon's file while it runs) or
# xscreensaver_dialog (the settings dialog on the daemon's line). PREFIX is the installed tree
# (from the install tests); DAEMON_TREE is the xscreensaver package unpacked
# (fetch_xscreensaver.sh).
# XWD_CHECK comes in the environment; with PICTURE=FILE.xwd set, xscreensaver_settings also
# leaves a screenshot there. Needs root for the namespaces and to run
# xscreensaver as an ordinary user (it starts no saver for root): skipped otherwise, status 77,
# as where the namespaces or the overlay cannot be made (a chroot whose / is no mount point).
set -uo pipefail

fail() {
  echo "FAIL ($case_name): $*" >&2
  exit 1
}
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"

# --- Inside the namespace: root, /usr overlaid, PID 1. -----------------------------------------
if [[ ${1:-} == namespace ]]; then
  case_name=$2
  cd "$WORK" || exit 1
  # The screen is white, so anything drawn outside the daemon's window would show.
  start_xvfb "$WORK" -noreset -wr -screen 0 "${SCREEN:-640x480x24}" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
  display=$DISPLAY
  [[ -x /usr/bin/cosmoria ]] || fail "the installed tree is not over /usr"
  if [[ $case_name == mate ]]; then
    DISPLAY=$display dbus-run-session -- bash "$SCRIPT" session "$case_name"
  else
    # An ordinary user with a home of its own and nothing of root's environment.
    mkdir -m 700 -p "$WORK/home" && chown 65534:65534 "$WORK/home"
    setpriv --reuid=65534 --regid=65534 --clear-groups env -i HOME="$WORK/home" DISPLAY="$display" \
      XDG_RUNTIME_DIR="$WORK/home" WORK="$WORK" XWD_CHECK="$WORK/xwd_check" NO_AT_BRIDGE=1 PICTURE="${PICTURE:-}" \
      PATH="/usr/libexec/xscreensaver:$DAEMON/usr/bin:$DAEMON/usr/libexec/xscreensaver:/usr/bin:/bin" \
      dbus-run-session -- bash "$SCRIPT" session "$case_name"
  fi
  exit $?
fi

# --- Inside the session bus: drive the daemon. ----------------------------------------------
if [[ ${1:-} == session ]]; then
  case_name=$2
  # Logs and screenshots where this user may write: the work folder, or the ordinary user's home.
  out=$WORK
  [[ -w $out ]] || out=$HOME
  log="$out/daemon.log"

  # The saver: a child named cosmoria of the given process; sets saver.
  saver_of() { saver=$(pgrep -P "$1" -x cosmoria | head -n1) && [[ -n $saver ]]; }
  command_line() { tr '\0' ' ' <"/proc/$1/cmdline" | sed 's/ $//'; }
  variable() { tr '\0' '\n' <"/proc/$1/environ" | sed -n "s/^$2=//p"; }
  # draws WINDOW: star colours inside the window and nothing but them and black.
  draws() {
    local geometry x y w h counts
    geometry=$(xwininfo -id "$1" 2>&1) || { last_counts="xwininfo: $geometry"; return 1; }
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
    w=$(sed -n 's/.*Width: *//p' <<<"$geometry")
    h=$(sed -n 's/.*Height: *//p' <<<"$geometry")
    xwd -root -silent >"$out/shot.xwd" 2>"$out/xwd.err" || { last_counts="xwd: $(cat "$out/xwd.err")"; return 1; }
    counts=$("$XWD_CHECK" "$out/shot.xwd" "$x" "$y" "$w" "$h" 2>&1) || { last_counts="xwd_check: $counts"; return 1; }
    last_counts="window $1 at ${w}x${h}+$x+$y: $counts"
    [[ $counts =~ hue_in=([0-9]+)\ black_in=[0-9]+\ other_in=([0-9]+) ]] &&
      ((BASH_REMATCH[1] > 0 && BASH_REMATCH[2] == 0))
  }
  gone() { ! kill -0 "$1" 2>/dev/null; }

  case $case_name in
  mate)
    export GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1 XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime"
    mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    gsettings set org.mate.screensaver mode single &&
      gsettings set org.mate.screensaver themes "['screensavers-cosmoria']" &&
      gsettings set org.mate.screensaver lock-enabled false || fail "gsettings could not choose the theme"
    mate-screensaver --no-daemon --debug >"$log" 2>&1 &
    daemon=$!
    wait_for "$patience" mate-screensaver-command --query >/dev/null 2>&1 || fail "mate-screensaver did not come up: $(tail -n3 "$log")"
    mate-screensaver-command --activate >/dev/null || fail "--activate failed"
    wait_for "$patience" saver_of "$daemon" || fail "activating started no cosmoria: $(grep -m1 'command for job' "$log")"
    [[ $(command_line "$saver") == "cosmoria -root" ]] || fail "the saver runs as '$(command_line "$saver")'"
    [[ $(readlink "/proc/$saver/exe") == /usr/bin/cosmoria ]] || fail "the saver is $(readlink "/proc/$saver/exe")"
    window=$(variable "$saver" XSCREENSAVER_WINDOW)
    [[ -n $window ]] || fail "no XSCREENSAVER_WINDOW"
    wait_for "$patience" draws "$window" || fail "no stars in the daemon's window: ${last_counts:-}"
    echo "mate-screensaver ran '$(command_line "$saver")' in $last_counts"
    mate-screensaver-command --deactivate >/dev/null || fail "--deactivate failed"
    wait_for "$patience" gone "$saver" || fail "cosmoria still runs $((patience / 1000)) s after deactivating"
    kill -TERM "$daemon"
    wait "$daemon"
    ;;

  xscreensaver_add)
    [[ $(id -u) != 0 ]] || fail "the daemon would run as root"
    # The list laid out as the settings program writes it, a disabled entry among the others;
    # Cosmoria not in it yet.
    printf '%s\n' 'timeout:	1:00:00' 'cycle:		0' 'lock:		False' 'splash:		False' 'fade:		False' \
      'unfade:		False' 'dpmsEnabled:	False' 'mode:		random' \
      'programs:								      \' \
      '				sleep 1001				    \n\' \
      '-				sleep 1002				    \n\' \
      '  GL: 				sleep 1003				    \n\' \
      '' '' 'pointerPollTime:	0:00:05' >"$HOME/.xscreensaver"
    cp "$HOME/.xscreensaver" "$out/before"
    xscreensaver --no-splash --log "$log" >/dev/null 2>&1 &
    daemon=$!
    wait_for "$patience" xscreensaver-command -time >/dev/null 2>&1 || fail "xscreensaver did not come up: $(tail -n3 "$log")"
    # run_edit OPTION: the command's status, its standard output and error.
    run_edit() {
      cosmoria "$1" >"$out/edit.out" 2>"$out/edit.err"
      edit_status=$?
    }
    run_edit --xscreensaver-add
    ((edit_status == 0)) || fail "--xscreensaver-add: status $edit_status: $(cat "$out/edit.err")"
    [[ $(wc -l <"$out/edit.out") == 1 && ! -s "$out/edit.err" ]] ||
      fail "--xscreensaver-add did not say one line on standard output: $(cat "$out/edit.out" "$out/edit.err")"
    [[ $(cat "$out/edit.out") =~ as\ entry\ ([0-9]+) ]] || fail "--xscreensaver-add does not say which entry: $(cat "$out/edit.out")"
    entry=${BASH_REMATCH[1]}
    ((entry == 4)) || fail "Cosmoria is entry $entry, after three"
    cp "$HOME/.xscreensaver" "$out/added"
    run_edit --xscreensaver-add
    ((edit_status == 0)) && cmp -s "$HOME/.xscreensaver" "$out/added" || fail "a second --xscreensaver-add changed the file"
    grep -q "already entry 4" "$out/edit.out" || fail "a second --xscreensaver-add says: $(cat "$out/edit.out" "$out/edit.err")"

    # The running daemon reads the new list: its entry runs Cosmoria in the daemon's window.
    xscreensaver-command -select "$entry" >/dev/null 2>&1 || fail "-select $entry failed"
    gfx_saver() {
      local child
      for child in $(pgrep -P "$daemon"); do saver_of "$child" && return 0; done
      return 1
    }
    wait_for "$patience" gfx_saver || fail "-select $entry started no cosmoria: $(tail -n3 "$log")"
    [[ $(command_line "$saver") == "cosmoria --root --defaults" ]] || fail "the saver runs as '$(command_line "$saver")'"
    window=$(variable "$saver" XSCREENSAVER_WINDOW)
    wait_for "$patience" draws "$window" || fail "no stars in the daemon's window: ${last_counts:-}"
    echo "xscreensaver -select $entry ran '$(command_line "$saver")' in $last_counts"
    xscreensaver-command -deactivate >/dev/null 2>&1 || fail "-deactivate failed"
    wait_for "$patience" gone "$saver" || fail "cosmoria still runs $((patience / 1000)) s after deactivating"

    run_edit --xscreensaver-remove
    ((edit_status == 0)) && [[ $(wc -l <"$out/edit.out") == 1 && ! -s "$out/edit.err" ]] ||
      fail "--xscreensaver-remove: status $edit_status: $(cat "$out/edit.out" "$out/edit.err")"
    cmp "$HOME/.xscreensaver" "$out/before" || fail "after --xscreensaver-remove the file is not what it was"
    # A file its owner made read-only is left as it is: one line on standard error, status 2.
    chmod 444 "$HOME/.xscreensaver"
    run_edit --xscreensaver-add
    ((edit_status == 2)) || fail "--xscreensaver-add on a read-only file: status $edit_status"
    [[ ! -s "$out/edit.out" && $(wc -l <"$out/edit.err") == 1 ]] ||
      fail "--xscreensaver-add on a read-only file says: $(cat "$out/edit.out" "$out/edit.err")"
    cmp -s "$HOME/.xscreensaver" "$out/before" || fail "--xscreensaver-add changed a read-only file"
    # No file: none is made.
    mkdir "$out/empty-home"
    HOME=$out/empty-home cosmoria --xscreensaver-add >/dev/null 2>"$out/edit.err"
    edit_status=$?
    ((edit_status == 2)) && [[ ! -e $out/empty-home/.xscreensaver ]] ||
      fail "--xscreensaver-add without a file: status $edit_status, $(ls -A "$out/empty-home")"
    grep -q xscreensaver-settings "$out/edit.err" || fail "--xscreensaver-add without a file says: $(cat "$out/edit.err")"
    xscreensaver-command -exit >/dev/null 2>&1
    wait "$daemon"
    ;;

  xscreensaver_dialog)
    # Cosmoria's own dialog and xscreensaver show one world: a line that --xscreensaver-add put
    # in the list, set in the dialog (opened with a profile of other values); then the daemon's
    # -select runs what the dialog said, and the daemon's settings program previews the same.
    [[ $(id -u) != 0 ]] || fail "the daemon would run as root"
    printf '%s\n' 'timeout:	1:00:00' 'cycle:		0' 'lock:		False' 'splash:		False' 'fade:		False' \
      'unfade:		False' 'dpmsEnabled:	False' 'mode:		one' 'selected:	3' \
      'programs:								      \' \
      '				sleep 1001				    \n\' \
      '-				sleep 1002				    \n\' \
      '  GL: 				sleep 1003				    \n\' \
      '' '' 'pointerPollTime:	0:00:05' >"$HOME/.xscreensaver"
    mkdir -p "$HOME/.config/cosmoria"
    printf '%s\n' "[Screen Saver.Cosmoria]" Speed=50 Random=1 NumGalaxy=3 Wrap=1 Erase=0 Cls=0 \
      >"$HOME/.config/cosmoria/control.ini"
    cosmoria --xscreensaver-add >"$out/edit.out" 2>&1 || fail "--xscreensaver-add: $(cat "$out/edit.out")"
    grep -q "as entry 4\.$" "$out/edit.out" || fail "--xscreensaver-add says: $(cat "$out/edit.out")"
    xscreensaver --no-splash --log "$log" >/dev/null 2>&1 &
    daemon=$!
    wait_for "$patience" xscreensaver-command -time >/dev/null 2>&1 || fail "xscreensaver did not come up: $(tail -n3 "$log")"

    # The dialog opens with what the line runs (the defaults, not the profile's values): Random
    # off, 5 galaxies, Trails on, OK.
    cosmoria /c >"$out/dialog.out" 2>&1 &
    dialog_pid=$!
    dialog=$(timeout 15 xdotool search --sync --onlyvisible --name '^Cosmoria Configuration$' | head -n1)
    [[ -n $dialog ]] || fail "no dialog: $(cat "$out/dialog.out")"
    # Without a window manager the keys go to the window under the pointer.
    xdotool mousemove --window "$dialog" 4 4
    xdotool key --delay 60 Tab space Tab 5 alt+m space Return
    wait_for "$patience" gone "$dialog_pid" || fail "the dialog is still open after OK"
    wait "$dialog_pid" || fail "the dialog ended with status $?: $(cat "$out/dialog.out")"
    [[ ! -s "$out/dialog.out" ]] || fail "the dialog said: $(cat "$out/dialog.out")"
    want="cosmoria --root --defaults --galaxies 5 --trails"
    grep -qxF "				$want				    \\n\\" "$HOME/.xscreensaver" ||
      fail "the line is not '$want': $(grep cosmoria "$HOME/.xscreensaver")"
    grep -q '^Speed=20$' "$HOME/.config/cosmoria/control.ini" && grep -q '^Wrap=0$' "$HOME/.config/cosmoria/control.ini" ||
      fail "the dialog did not open with the line's settings: $(tr '\n' ' ' <"$HOME/.config/cosmoria/control.ini")"

    xscreensaver-command -select 4 >/dev/null 2>&1 || fail "-select 4 failed"
    gfx_saver() {
      local child
      for child in $(pgrep -P "$daemon"); do saver_of "$child" && return 0; done
      return 1
    }
    wait_for "$patience" gfx_saver || fail "-select 4 started no cosmoria: $(tail -n3 "$log")"
    [[ $(command_line "$saver") == "$want" ]] || fail "the saver runs as '$(command_line "$saver")', not '$want'"
    window=$(variable "$saver" XSCREENSAVER_WINDOW)
    wait_for "$patience" draws "$window" || fail "no stars in the daemon's window: ${last_counts:-}"
    echo "after the dialog's OK, xscreensaver -select 4 ran '$(command_line "$saver")' in $last_counts"
    xscreensaver-command -deactivate >/dev/null 2>&1 || fail "-deactivate failed"
    wait_for "$patience" gone "$saver" || fail "cosmoria still runs $((patience / 1000)) s after deactivating"

    # The settings program, selected on Cosmoria, previews what the dialog set.
    sed -i 's/^selected:.*/selected:\t3/' "$HOME/.xscreensaver"
    xscreensaver-settings --debug >"$out/settings.log" 2>&1 &
    settings=$!
    previewing() { saver_of "$settings" && line=$(command_line "$saver") && [[ $line == *" --window-id "* ]]; }
    wait_for "$patience" previewing || fail "the settings program started no preview: $(tail -n3 "$out/settings.log")"
    [[ $line =~ ^$want\ --window-id\ 0x[0-9a-fA-F]+$ ]] || fail "the settings program previews '$line', not '$want'"
    echo "xscreensaver-settings previews '$line'"
    kill -TERM "$settings"
    wait "$settings"
    xscreensaver-command -exit >/dev/null 2>&1
    wait "$daemon"
    ;;

  xscreensaver | xscreensaver_settings)
    [[ $(id -u) != 0 ]] || fail "the daemon would run as root"
    cat >"$HOME/.xscreensaver" <<'EOF'
timeout:	1:00:00
cycle:		0
lock:		False
splash:		False
fade:		False
unfade:		False
dpmsEnabled:	False
ignoreUninstalledPrograms: True
mode:		one
selected:	0
programs:	cosmoria --root \n
EOF
    xscreensaver --no-splash --log "$log" >/dev/null 2>&1 &
    daemon=$!
    wait_for "$patience" xscreensaver-command -time >/dev/null 2>&1 || fail "xscreensaver did not come up: $(tail -n3 "$log")"
    if [[ $case_name == xscreensaver ]]; then
      xscreensaver-command -activate >/dev/null 2>&1 || fail "-activate failed"
      # The daemon runs its savers from a child process (xscreensaver-gfx).
      gfx_saver() {
        local child
        for child in $(pgrep -P "$daemon"); do saver_of "$child" && return 0; done
        return 1
      }
      wait_for "$patience" gfx_saver || fail "activating started no cosmoria: $(tail -n3 "$log")"
      [[ $(command_line "$saver") == "cosmoria --root" ]] || fail "the saver runs as '$(command_line "$saver")'"
      [[ $(readlink "/proc/$saver/exe") == /usr/bin/cosmoria ]] || fail "the saver is $(readlink "/proc/$saver/exe")"
      window=$(variable "$saver" XSCREENSAVER_WINDOW)
      [[ -n $window ]] || fail "no XSCREENSAVER_WINDOW"
      wait_for "$patience" draws "$window" || fail "no stars in the daemon's window: ${last_counts:-}"
      echo "xscreensaver ran '$(command_line "$saver")' in $last_counts"
      xscreensaver-command -deactivate >/dev/null 2>&1 || fail "-deactivate failed"
      wait_for "$patience" gone "$saver" || fail "cosmoria still runs $((patience / 1000)) s after deactivating"
    else
      # The settings program describes the saver from its file and previews the selected one
      # in a window of its own: the line it builds from what it shows, plus --window-id. With
      # Cosmoria's own settings file holding other values (trails, one galaxy, wrap, no
      # clearing), the preview must draw what the panel shows, in its default state and in a
      # changed one. Case: the programs line | the options of what the panel then shows, as
      # given to a run with no settings file | the line the panel must build.
      mkdir -p "$HOME/.config/cosmoria" "$HOME/empty"
      printf '%s\n' "[Screen Saver.Cosmoria]" Speed=50 Random=0 NumGalaxy=1 Wrap=1 Erase=1 Cls=0 \
        >"$HOME/.config/cosmoria/control.ini"
      render() { cosmoria --render "$1" --size 200x120 --seed 9 --ticks 80 "${@:2}" 2>>"$out/render.err"; }
      first=1
      for entry in "cosmoria --root|--galaxies random --no-wrap --no-trails --clear|--defaults --galaxies random" \
        "cosmoria --root --galaxies 2 --wrap --no-clear|--galaxies 2 --wrap --no-trails --no-clear|--defaults --galaxies 2 --wrap --no-clear" \
        "cosmoria --root --defaults --galaxies 8 --trails|--galaxies 8 --no-wrap --trails --clear|--defaults --galaxies 8 --trails" \
        "cosmoria --root --trails --scale 2|--galaxies random --no-wrap --trails --clear --scale 2|--defaults --galaxies random --scale 2 --trails"; do
        IFS='|' read -r programs shows built <<<"$entry"
        sed -i "s/^programs:.*/programs:\t$programs \\\\n/" "$HOME/.xscreensaver"
        grep -qF "programs:	$programs \\n" "$HOME/.xscreensaver" || fail "could not write the programs line $programs"
        xscreensaver-settings --debug >"$out/settings.log" 2>&1 &
        settings=$!
        # The program may start its preview more than once as it comes up: the one that runs.
        previewing() { saver_of "$settings" && line=$(command_line "$saver") && [[ $line == *" --window-id "* ]]; }
        shown() { previewing && [[ $line =~ --window-id\ (0x[0-9a-fA-F]+)$ ]] && draws "${BASH_REMATCH[1]}"; }
        wait_for "$patience" previewing || fail "the settings program started no preview: $(tail -n3 "$out/settings.log")"
        wait_for "$patience" shown || fail "no stars in the preview window of '$line': ${last_counts:-}"
        [[ $line =~ ^cosmoria\ --root\ $built\ --window-id\ (0x[0-9a-fA-F]+)$ ]] ||
          fail "for '$programs' the preview runs as '$line', not 'cosmoria --root $built --window-id ...'"
        grep -q 'reading /usr/share/xscreensaver/config/cosmoria.xml' "$out/settings.log" ||
          fail "the settings program did not read cosmoria.xml"
        grep -i 'cosmoria.xml' "$out/settings.log" | grep -qiE 'error|warning|unknown|unrecognized' &&
          fail "the settings program complains: $(grep -i 'cosmoria.xml' "$out/settings.log" | grep -iE 'error|warning|unknown|unrecognized' | head -n2)"
        echo "xscreensaver-settings ran '$line' in $last_counts"
        # For scripts/daemon-picture: the screen a few seconds into the first preview.
        [[ -n ${PICTURE:-} && -n $first ]] && { sleep 4; xwd -root -silent >"$out/picture.xwd"; }
        first=
        kill -TERM "$settings"
        wait "$settings"
        wait_for "$patience" gone "$saver" || fail "the preview still runs $((patience / 1000)) s after the settings program ended"
        # The preview's settings over the settings file, against what the panel shows over none.
        words=${line#cosmoria --root }
        words=${words% --window-id *}
        # shellcheck disable=SC2086
        render "$out/ran.png" $words || fail "--render $words failed: $(tail -n1 "$out/render.err")"
        # shellcheck disable=SC2086
        XDG_CONFIG_HOME=$HOME/empty render "$out/shown.png" $shows || fail "--render $shows failed"
        render "$out/file.png" || fail "--render failed: $(tail -n1 "$out/render.err")"
        cmp -s "$out/shown.png" "$out/file.png" && fail "'$shows' draws as the settings file does: the case shows nothing"
        cmp -s "$out/ran.png" "$out/shown.png" || fail "'$line' does not draw what the panel shows ($shows)"
        echo "  draws as the panel shows: $shows"
      done
    fi
    xscreensaver-command -exit >/dev/null 2>&1
    wait "$daemon"
    ;;
  esac
  exit 0
fi

# --- The test itself. ---------------------------------------------------------------------------
case_name=${1:?usage: daemon_test.sh CASE PREFIX DAEMON_TREE}
prefix=${2:?} daemon_tree=${3:-}
: "${XWD_CHECK:?}"
if [[ $(id -u) != 0 ]]; then
  echo "SKIP: needs root (a mount namespace lays the installed tree over /usr; the daemon runs as an ordinary user through setpriv)"
  exit 77
fi
case $case_name in
mate) command -v mate-screensaver >/dev/null || fail "mate-screensaver is not installed (scripts/setup installs it)" ;;
xscreensaver | xscreensaver_settings | xscreensaver_add | xscreensaver_dialog)
  [[ -x $daemon_tree/usr/bin/xscreensaver ]] || fail "no unpacked xscreensaver in '$daemon_tree'"
  ;;
*) fail "unknown case" ;;
esac

# The namespaces and the overlay below, tried on their own first: in a container or a chroot
# whose / is not a mount point, or without overlay support, they cannot be made, and that is a
# place these tests cannot run, not a fault of the program.
probe=$(mktemp -d)
if ! why=$(unshare --mount --propagation private --pid --fork --kill-child --mount-proc \
  sh -c 'mount -t overlay cosmoria-probe -o "lowerdir=$0:/usr" /usr' "$probe" 2>&1 </dev/null); then
  rmdir "$probe"
  echo "SKIP: private mount and process namespaces with /usr overlaid cannot be made here: $(head -n1 <<<"${why:-no reason given}")"
  exit 77
fi
rmdir "$probe"

# A copy of the installed tree and the helpers that the unprivileged daemon can read.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
chmod 755 "$WORK"
mkdir -p "$WORK/stage/usr"
cp -a "$prefix/." "$WORK/stage/usr/" || fail "cannot copy the installed tree"
cp "$XWD_CHECK" "$WORK/xwd_check"
[[ -n $daemon_tree ]] && cp -a "$daemon_tree" "$WORK/daemon"
chmod -R a+rX "$WORK"
export WORK SCRIPT DAEMON="$WORK/daemon"
SCRIPT=$(realpath "${BASH_SOURCE[0]}")
[[ $case_name == xscreensaver_settings || $case_name == xscreensaver_dialog ]] && export SCREEN=1024x768x24

# --kill-child: should this script be killed, the namespace goes with it.
unshare --mount --propagation private --pid --fork --kill-child --mount-proc \
  sh -c 'mount -t overlay cosmoria -o "lowerdir=$0:/usr" /usr && exec "$@"' "$WORK/stage/usr" \
  bash "$SCRIPT" namespace "$case_name"
status=$?
if ((status != 0)); then
  for file in "$WORK/daemon.log" "$WORK/home/daemon.log" "$WORK/home/settings.log"; do
    [[ -f $file ]] && { echo "--- the end of ${file##*/}:"; tail -n 15 "$file"; }
  done
  exit 1
fi
[[ -n ${PICTURE:-} ]] && cp "$WORK/home/picture.xwd" "$PICTURE"
echo "$case_name: ok"
