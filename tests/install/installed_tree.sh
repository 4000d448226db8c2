#!/usr/bin/env bash
# Tests of the installed tree: what `cmake --install` puts under a prefix, and the installed
# program's behaviour against its manual page.
#
#   installed_tree.sh CHECK BUILD_DIR PREFIX SOURCE_DIR
#
# Settings of the build come in the environment: ICON_SIZES ("16 32 ..."), SAVER_DIR (folder of
# the saver link under the prefix, empty when it is not installed), USER_UNIT_DIR (folder of the
# systemd user unit under the prefix), and for the check "saver"
# the display tests' helpers PARENT_WINDOW and XWD_CHECK.
# The check "install" fills PREFIX; the others read it.
set -uo pipefail

check=$1 build=$2 prefix=$3 source=$4
program="$prefix/bin/cosmoria"
manual="$prefix/share/man/man1/cosmoria.1"
desktop="$prefix/share/applications/cosmoria.desktop"
saver_entry="$prefix/share/applications/screensavers/cosmoria.desktop"
saver_config="$prefix/share/xscreensaver/config/cosmoria.xml"
metainfo="$prefix/share/metainfo/cosmoria.metainfo.xml"
unit="$prefix/$USER_UNIT_DIR/cosmoria-idle.service"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
# No profile of the user's is read or written.
export XDG_CONFIG_HOME="$work/config"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish() {
  if ((failures)); then echo "$check: $failures failure(s)"; exit 1; fi
  echo "$check: ok"
  exit 0
}

# The manual page as a reader sees it, as plain text.
rendered_manual() {
  LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$manual" 2>/dev/null | col -bx
}
# The lines of one section of the rendered page (headings start at the left margin).
manual_section() {
  rendered_manual | awk -v name="$1" '/^[A-Z]/ { on = ($0 == name); next } on'
}
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
# start_x WxHxD [Xvfb options]: a private X server (it picks its display number), as DISPLAY.
start_x() {
  start_xvfb "$work" -noreset -screen 0 "$1" "${@:2}"
  local up=$?
  pids+=($server)
  ((up == 0)) || { cat "$work/xvfb.log"; fail "Xvfb did not start"; return 1; }
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}

# named_paths ROOT: the paths under ROOT that the rendered page (on standard input) names, one a
# line, without a full stop after them.
named_paths() {
  ROOT=$1 awk '{
    line = $0
    while ((i = index(line, ENVIRON["ROOT"] "/")) > 0) {
      rest = substr(line, i)
      match(rest, /^[^,;:()]*[^,;:() .]/)
      path = substr(rest, 1, RLENGTH)
      # A path ends at a blank unless the root itself holds one.
      tail = substr(path, length(ENVIRON["ROOT"]) + 1)
      sub(/ .*/, "", tail)
      print ENVIRON["ROOT"] tail
      line = substr(rest, length(ENVIRON["ROOT"] tail) + 1)
    }
  }' | sort -u
}
# same_text_but_prefix A B PREFIX: page A (roff) is page B with its PREFIX read as /usr.
same_text_but_prefix() {
  FROM=${3//-/\\-} awk '{
    out = ""
    while ((i = index($0, ENVIRON["FROM"])) > 0) { out = out substr($0, 1, i - 1) "/usr"; $0 = substr($0, i + length(ENVIRON["FROM"])) }
    print out $0
  }' "$2" | cmp -s "$1" -
}

# Command-line words: /x letters and -x, --xxx options.
option_words() {
  grep -oE '(^|[][ |,(])(/[a-z]|--?[a-z][a-z-]*)' | sed -E 's/^[][ |,(]//' | sort -u
}

case $check in

install)
  # A fresh prefix (with a blank in it) each time: nothing left from an earlier install counts.
  rm -rf "$prefix"
  if ! out=$(cmake --install "$build" --prefix "$prefix" 2>&1); then
    echo "$out"
    fail "cmake --install into $prefix failed"
  fi
  finish
  ;;

layout)
  expected=(bin/cosmoria libexec/cosmoria/cosmoria-qt share/applications/cosmoria.desktop share/applications/screensavers/cosmoria.desktop
    share/xscreensaver/config/cosmoria.xml share/man/man1/cosmoria.1 share/metainfo/cosmoria.metainfo.xml
    share/doc/cosmoria/copyright "$USER_UNIT_DIR/cosmoria-idle.service")
  for size in $ICON_SIZES; do expected+=("share/icons/hicolor/${size}x${size}/apps/cosmoria.png"); done
  [[ -n "$SAVER_DIR" ]] && expected+=("$SAVER_DIR/cosmoria")
  # Every file in its place and nothing else: a stray file (a test binary, the icon tool, a
  # build-tree leftover) is as wrong as a missing one.
  diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) ||
    fail "the installed files differ from the expected list (< expected, > installed)"

  # Both programs: the saver program and the toolkit program it hands the dialog and the render to.
  for installed in bin/cosmoria libexec/cosmoria/cosmoria-qt; do
    file="$prefix/$installed"
    [[ -f "$file" && -x "$file" ]] || fail "$installed is not an executable file"
    [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == '177ELF' ]] || fail "$installed is not an ELF program"
    # The installed program must not reach back into the build tree for libraries.
    if readelf -d "$file" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
      fail "$installed keeps a library path into the build tree: $(readelf -d "$file" | grep -E 'R(UN)?PATH')"
    fi

    # Built with the distribution's hardening, whoever installs it: position-independent, the
    # relocations read-only and bound at start, the stack protector and fortified libc calls in.
    [[ $(readelf -h "$file" | sed -n 's/^ *Type: *//p') == DYN* ]] || fail "$installed is not position-independent"
    readelf -d "$file" | grep -qE 'FLAGS_1.*\bPIE\b' || fail "$installed is not marked PIE"
    readelf -lW "$file" | grep -qw GNU_RELRO || fail "$installed has no read-only relocation segment"
    readelf -d "$file" | grep -qE '\(FLAGS\).*\bBIND_NOW\b|FLAGS_1.*\bNOW\b' || fail "$installed is not bound at start (-z now)"
    symbols=$(nm -D "$file")
    grep -qw __stack_chk_fail <<<"$symbols" || fail "$installed has no stack protector"
    grep -E '\b__[a-z]+_chk\b' <<<"$symbols" | grep -qv __stack_chk_fail || fail "$installed calls no fortified libc function"
  done

  if [[ -n "$SAVER_DIR" ]]; then
    link="$prefix/$SAVER_DIR/cosmoria"
    if [[ ! -L "$link" ]]; then
      fail "$SAVER_DIR/cosmoria is not a symbolic link"
    else
      # Relative, so the tree can be moved or staged (DESTDIR, a package) and still hold.
      [[ $(readlink "$link") != /* ]] || fail "$SAVER_DIR/cosmoria points to an absolute path: $(readlink "$link")"
      [[ $(readlink -f "$link") == $(readlink -f "$program") ]] ||
        fail "$SAVER_DIR/cosmoria leads to $(readlink -f "$link"), not to bin/cosmoria"
      [[ $("$link" --version) == $("$program" --version) ]] || fail "$SAVER_DIR/cosmoria does not run the program"
    fi
  fi

  for size in $ICON_SIZES; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/cosmoria.png"
    [[ -f "$png" ]] || continue
    # PNG signature, then the IHDR chunk's width and height as big-endian 32-bit numbers.
    signature=$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
      awk '{ print ($1*16777216 + $2*65536 + $3*256 + $4), ($5*16777216 + $6*65536 + $7*256 + $8) }')
    [[ $signature == 89504e470d0a1a0a ]] || fail "${size}x${size} icon is not a PNG file"
    [[ "$w $h" == "$size $size" ]] || fail "${size}x${size} icon is ${w}x${h}"
  done
  finish
  ;;

destdir)
  # Staged installs (DESTDIR, as packagers and cpack do) give the same tree under the stage.
  stage="$work/stage"
  if ! out=$(DESTDIR="$stage" cmake --install "$build" --prefix /usr 2>&1); then
    echo "$out"
    fail "cmake --install with DESTDIR failed"
  fi
  diff <(cd "$prefix" && find . | sort) <(cd "$stage/usr" && find . | sort) ||
    fail "the staged tree differs from the tree under the prefix"
  [[ -z "$(cd "$stage" && find . -mindepth 1 -maxdepth 1 ! -name usr)" ]] || fail "files outside \$DESTDIR/usr"
  if [[ -n "$SAVER_DIR" ]]; then
    [[ $(readlink -f "$stage/usr/$SAVER_DIR/cosmoria") == $(readlink -f "$stage/usr/bin/cosmoria") ]] ||
      fail "the staged saver link does not lead to the staged program"
  fi
  finish
  ;;

render)
  # The installed program draws the same picture as the one in the build tree.
  "$program" --render "$work/installed.png" --size 320x200 --seed 11 --ticks 60 >"$work/out" 2>"$work/err" ||
    fail "installed --render failed: $(cat "$work/err")"
  [[ ! -s "$work/out" ]] || fail "--render wrote to standard output: $(head -c 200 "$work/out")"
  "$build/cosmoria" --render "$work/built.png" --size 320x200 --seed 11 --ticks 60 ||
    fail "the build tree's --render failed"
  cmp -s "$work/installed.png" "$work/built.png" || fail "installed and built programs draw different pictures"
  read -r w h < <(od -An -tu1 -j16 -N8 "$work/installed.png" |
    awk '{ print ($1*16777216 + $2*65536 + $3*256 + $4), ($5*16777216 + $6*65536 + $7*256 + $8) }')
  [[ "$w $h" == "320 200" ]] || fail "the picture is ${w}x${h}, not 320x200"
  [[ ! -e "$XDG_CONFIG_HOME" ]] || fail "--render wrote into the settings folder"

  # A GIF starts at the first tick that draws, so that a preview of its first frame shows stars;
  # --from 0 still gives the black window before them. Case: options | the ticks of its frames.
  # GIF_CHECK (the capture tests' decoder) compares each frame with the PNG of its tick.
  gif_cases=(
    "--ticks 5 --every 2|1 3 5"
    "--ticks 4 --from 0 --every 2|0 2 4"
    "--ticks 0|0"
  )
  for entry in "${gif_cases[@]}"; do
    IFS='|' read -r options ticks <<<"$entry"
    # shellcheck disable=SC2086  # the options are words
    "$program" --render "$work/clip.gif" --size 64x40 --seed 4 $options 2>"$work/err" ||
      { fail "--render clip.gif $options: $(cat "$work/err")"; continue; }
    pngs=()
    for tick in $ticks; do
      "$program" --render "$work/tick$tick.png" --size 64x40 --seed 4 --ticks "$tick"
      pngs+=("$work/tick$tick.png")
    done
    report=$("$GIF_CHECK" "$work/clip.gif" "${pngs[@]}")
    [[ $? == 0 && $(grep -c matches <<<"$report") == "${#pngs[@]}" && $(grep '^images' <<<"$report") == "images ${#pngs[@]}" ]] ||
      fail "--render clip.gif $options: the frames are not the ticks $ticks: $report"
  done
  # Tick 1 draws and tick 0 does not: the default first frame is no black rectangle.
  cmp -s "$work/tick0.png" "$work/tick1.png" && fail "tick 1 draws what tick 0 does: the first frame shows no stars"
  finish
  ;;

usage)
  help=$("$program" --help) || fail "--help exits with status $?"
  version=$("$program" --version) || fail "--version exits with status $?"
  # --version is "cosmoria X.Y.Z" and the page's footer says the same version.
  [[ $version =~ ^cosmoria\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version prints '$version'"
  th_version=$(grep -m1 '^\.TH' "$manual" | grep -oE 'Cosmoria [0-9]+\.[0-9]+\.[0-9]+' | cut -d' ' -f2)
  [[ "cosmoria $th_version" == "$version" ]] || fail "the manual page is of version '$th_version', the program says '$version'"
  [[ $(head -n1 <<<"$help") == *"${version#cosmoria }"* ]] || fail "--help does not name version ${version#cosmoria }"

  # The same command-line words in --help and in the page's synopsis, both ways.
  help_words=$(option_words <<<"$help")
  synopsis_words=$(manual_section SYNOPSIS | option_words)
  [[ $(wc -l <<<"$synopsis_words") -ge 10 ]] || fail "the synopsis shows too few forms: $synopsis_words"
  only_help=$(comm -23 <(echo "$help_words") <(echo "$synopsis_words"))
  only_page=$(comm -13 <(echo "$help_words") <(echo "$synopsis_words"))
  [[ -z "$only_help" ]] || fail "in --help, not in the synopsis: $only_help"
  [[ -z "$only_page" ]] || fail "in the synopsis, not in --help: $only_page"
  # Every form of the usage lines, with its argument, appears as such in the synopsis.
  synopsis=$(manual_section SYNOPSIS)
  while IFS= read -r form; do
    form=$(sed -E 's/^ +| +$//g' <<<"$form")
    [[ -z "$form" ]] && continue
    grep -qF -- "$form" <<<"$synopsis" || fail "the usage form '$form' is not in the synopsis"
  done < <(grep -E '^(usage:| +cosmoria )' <<<"$help" | sed -E 's/^(usage:)? *cosmoria//' | tr '[]|' '\n\n\n')
  # Every documented option is explained in OPTIONS.
  options=$(manual_section OPTIONS)
  while IFS= read -r word; do
    grep -qE -- "(^| )$word( |,|$)" <<<"$options" || fail "$word has no entry under OPTIONS"
  done <<<"$synopsis_words"
  # Where the settings live: the same path in --help and in FILES.
  grep -qF '${XDG_CONFIG_HOME:-$HOME/.config}/cosmoria/control.ini' <<<"$help" || fail "--help does not say where the settings live"
  # The section read whole first: grep -q stops at its match, and under pipefail the page's
  # writers cut off then would count as a failure.
  grep -qF '${XDG_CONFIG_HOME:-$HOME/.config}/cosmoria/control.ini' <<<"$(manual_section FILES)" ||
    fail "FILES does not give the settings path"
  finish
  ;;

manual)
  [[ -f "$manual" ]] || { fail "no manual page"; finish; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || fail "man --warnings: $warnings"
  whatis=$(lexgrog "$manual") || fail "lexgrog cannot read the page's NAME line"
  # Options are written with "\-": newer formatters show a bare '-' as a typographic hyphen,
  # which a command line pasted from the page would not take.
  bare=$(grep -nE '(^|[] "[(|])-+[A-Za-z]' "$manual" | grep -v '^[0-9]*:\.\\"')
  [[ -z "$bare" ]] || fail "options written with a bare '-': $bare"
  [[ $whatis == *'"cosmoria - '* ]] || fail "lexgrog gives $whatis"

  # The profile's names come from the program's string table; the page must name the same ones.
  files=$(manual_section FILES)
  # The table names its ids as program/res/resource.h defines them; an id may have several names.
  ids=$(sed -nE 's/^constexpr int ([A-Za-z0-9]+) = ([0-9]+);.*/\1 \2/p' "$source/program/res/resource.h")
  strings=$(grep -oE '\{[A-Za-z0-9]+, "[^"]*"\}' "$source/program/res/strings.cpp")
  string_of() {
    local names
    names=$(awk -v id="$1" '$2 == id { print $1 }' <<<"$ids" | paste -sd'|')
    sed -nE "s/^\\{(${names:-none}), \"(.*)\"\\}$/\\2/p" <<<"$strings"
  }
  [[ -n "$(string_of 1001)" ]] || fail "no profile file name (string 1001) in program/res/strings.cpp"
  grep -qF "/cosmoria/$(string_of 1001)" <<<"$files" || fail "FILES does not name the file $(string_of 1001)"
  grep -qF "[$(string_of 1007)]" <<<"$files" || fail "FILES does not name the section [$(string_of 1007)]"
  for id in 100 101 102 103 104 105 106; do
    key=$(string_of $id)
    [[ -n "$key" ]] || { fail "no key string $id in program/res/strings.cpp"; continue; }
    grep -qE "^ +$key( |\$)" <<<"$files" || fail "FILES has no entry for the key $key"
    grep -qE "^ +$key=[0-9]+\$" <<<"$files" || fail "the example profile in FILES lacks $key"
  done

  # Every variable the program and its platform layer read (with getenv, or the display
  # host's Env), and the display's, is under ENVIRONMENT.
  environment=$(manual_section ENVIRONMENT)
  variables=$( (grep -rhoE '(getenv|Env)\("[A-Z_]+"\)' "$source/platform" "$source/program" "$source/app"; \
    echo 'getenv("DISPLAY")') | sed -E 's/.*\("(.*)"\)/\1/' | sort -u)
  for variable in $variables; do
    grep -qE "^ +$variable( |\$)" <<<"$environment" || fail "ENVIRONMENT does not explain $variable"
  done
  # The page is made for the prefix it is installed under: the toolkit program it names is the
  # installed one, and so is every other path under the prefix it names.
  grep -qF "$prefix/libexec/cosmoria/cosmoria-qt" <<<"$files" ||
    fail "FILES does not name the installed toolkit program $prefix/libexec/cosmoria/cosmoria-qt"
  named=$(rendered_manual | named_paths "$prefix")
  [[ -n $named ]] || fail "the page names no path of this installation"
  while read -r path; do
    [[ -z $path || -e $path || -L $path ]] || fail "the page names $path, which is not installed"
  done <<<"$named"
  exits=$(manual_section 'EXIT STATUS')
  for status in 0 1 2; do grep -qE "^ +$status( |\$)" <<<"$exits" || fail "EXIT STATUS does not explain $status"; done
  finish
  ;;

desktop)
  [[ -f "$desktop" ]] || { fail "no desktop entry"; finish; }
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
  [[ -z "$out" ]] || fail "desktop-file-validate: $out"
  entry() { awk -F= -v group="$1" -v key="$2" \
    '/^\[/ { on = ($0 == "[" group "]"); next } on && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$desktop"; }
  [[ $(entry 'Desktop Entry' Name) == Cosmoria ]] || fail "Name is '$(entry 'Desktop Entry' Name)'"
  # The entry opens the settings dialog: the program with no arguments.
  [[ $(entry 'Desktop Entry' Exec) == cosmoria ]] || fail "Exec is '$(entry 'Desktop Entry' Exec)'"
  [[ -x "$prefix/bin/$(entry 'Desktop Entry' Exec)" ]] || fail "Exec does not name the installed program"
  icon=$(entry 'Desktop Entry' Icon)
  [[ -n "$icon" ]] && compgen -G "$prefix/share/icons/hicolor/*/apps/$icon.png" >/dev/null ||
    fail "Icon '$icon' names no installed icon"
  categories=$(entry 'Desktop Entry' Categories)
  [[ ";$categories" == *";Settings;"* ]] || fail "Categories '$categories' lack Settings"
  # Every action runs the program in a form its command line takes.
  for action in $(entry 'Desktop Entry' Actions | tr ';' ' '); do
    exec_line=$(entry "Desktop Action $action" Exec)
    [[ $exec_line == "cosmoria /s" ]] || fail "action $action runs '$exec_line'"
  done

  # The saver daemons' entry: valid (a hint about the missing main category is all it may
  # get, since Screensaver entries belong in no main menu), and the keys the daemons read.
  desktop="$saver_entry"
  [[ -f "$desktop" ]] || { fail "no screensavers/cosmoria.desktop"; finish; }
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed on the saver entry: $out"
  problems=$(grep -v ': hint: ' <<<"$out")
  [[ -z "$problems" ]] || fail "desktop-file-validate on the saver entry: $problems"
  for pair in Type=Application Name=Cosmoria "Exec=cosmoria -root" TryExec=cosmoria StartupNotify=false \
    Terminal=false Categories=Screensaver\;; do
    [[ $(entry 'Desktop Entry' "${pair%%=*}") == "${pair#*=}" ]] ||
      fail "the saver entry's ${pair%%=*} is '$(entry 'Desktop Entry' "${pair%%=*}")', not '${pair#*=}'"
  done
  [[ -n $(entry 'Desktop Entry' Comment) ]] || fail "the saver entry has no Comment"
  finish
  ;;

unit)
  # The idle watch as a systemd user service: the installed program, started with the
  # graphical session and stopped with it, restarted after a failure within a limit.
  [[ -f "$unit" ]] || { fail "no $USER_UNIT_DIR/cosmoria-idle.service"; finish; }
  key() { sed -n "s/^$1=//p" "$unit"; }
  word=$program
  [[ $word == *[[:blank:]]* ]] && word="\"$word\""
  [[ $(key ExecStart) == "$word --idle 600" ]] || fail "ExecStart is '$(key ExecStart)', not the installed program with --idle 600"
  for pair in PartOf=graphical-session.target After=graphical-session.target WantedBy=graphical-session.target \
    Restart=on-failure Documentation='man:cosmoria(1)'; do
    [[ $(key "${pair%%=*}") == "${pair#*=}" ]] || fail "${pair%%=*} is '$(key "${pair%%=*}")', not '${pair#*=}'"
  done
  [[ $(key StartLimitBurst) =~ ^[1-9][0-9]*$ && $(key StartLimitIntervalSec) =~ ^[1-9][0-9]*$ ]] ||
    fail "no limit on restarts: StartLimitBurst '$(key StartLimitBurst)', StartLimitIntervalSec '$(key StartLimitIntervalSec)'"
  finish
  ;;

unit_verify)
  # systemd's own reading of the installed unit, as the user's service manager loads it: nothing
  # to say (its program is there and runs, its manual page is found, every key known).
  command -v systemd-analyze >/dev/null || { echo "SKIP: no systemd-analyze (package systemd)"; exit 77; }
  [[ -f "$unit" ]] || { fail "no $USER_UNIT_DIR/cosmoria-idle.service"; finish; }
  out=$(MANPATH="$prefix/share/man" systemd-analyze verify --user "$unit" 2>&1)
  status=$?
  ((status == 0)) && [[ -z $out ]] || fail "systemd-analyze verify --user (status $status): $out"
  finish
  ;;

settings_options)
  # Each settings option draws what the matching profile line draws, and leaves the profile
  # byte for byte. Case: options | the profile lines they stand for. Speed is not among them:
  # a picture is a count of ticks, whatever their period (the unit tests show that --speed
  # loads as Speed does).
  base=(Speed=50 Random=1 NumGalaxy=5 StarSize=1 Wrap=0 Erase=0 Cls=1)
  cases=(
    "--galaxies 2|Random=0 NumGalaxy=2"
    "--galaxies 8|Random=0 NumGalaxy=8"
    "--wrap|Wrap=1"
    "--trails|Erase=1"
    "--speed 3 --galaxies 1 --wrap --trails|Speed=3 Random=0 NumGalaxy=1 Wrap=1 Erase=1"
    "--galaxies random|Random=1"
    "--no-wrap --no-trails --clear|Wrap=0 Erase=0 Cls=1"
  )
  # Profile text: the base with KEY=VALUE changes applied in order, between a comment and
  # another section.
  profile() {
    local -A value=()
    local pair line
    for pair in "${base[@]}" $1; do value[${pair%%=*}]=${pair#*=}; done
    printf '; hand-written\n[Screen Saver.Cosmoria]\n'
    for line in "${base[@]}"; do echo "${line%%=*}=${value[${line%%=*}]}"; done
    printf '[Other]\nWrap=1\n'
  }
  draw() { "$program" --render "$1" --size 200x120 --seed 9 --ticks 80 "${@:2}" 2>>"$work/err"; }
  mkdir -p "$XDG_CONFIG_HOME/cosmoria"
  ini="$XDG_CONFIG_HOME/cosmoria/control.ini"
  for entry in "${cases[@]}"; do
    IFS='|' read -r options lines <<<"$entry"
    # The base, or for the cases that set the base's own values, the base turned the other way.
    before=""
    [[ $options == "--galaxies random" ]] && before="Random=0"
    [[ $options == "--no-wrap --no-trails --clear" ]] && before="Wrap=1 Erase=1 Cls=0"
    profile "$before $lines" >"$ini"
    draw "$work/profile.png" || { fail "$lines: --render failed: $(tail -n1 "$work/err")"; continue; }
    profile "$before" >"$ini"
    cp "$ini" "$work/before.ini"
    draw "$work/base.png" || { fail "base of $options: --render failed: $(tail -n1 "$work/err")"; continue; }
    # shellcheck disable=SC2086  # the options are words
    draw "$work/option.png" $options || { fail "$options: --render failed: $(tail -n1 "$work/err")"; continue; }
    cmp -s "$work/option.png" "$work/profile.png" || fail "$options does not draw what $lines draws"
    cmp -s "$work/option.png" "$work/base.png" && fail "$options draws what the profile alone draws: the case shows nothing"
    cmp -s "$ini" "$work/before.ini" || fail "$options changed the profile: $(diff "$work/before.ini" "$ini")"
  done
  # An option not given leaves the profile's value: trails from the profile, galaxies from the
  # option, equal to the profile holding both.
  profile "Erase=1 Random=0 NumGalaxy=3" >"$ini"
  draw "$work/profile.png"
  profile "Erase=1" >"$ini"
  draw "$work/option.png" --galaxies 3
  cmp -s "$work/option.png" "$work/profile.png" || fail "--galaxies 3 lost the profile's Erase=1"
  # No profile at all: the options and the defaults, and still no file.
  rm -rf "$XDG_CONFIG_HOME"
  draw "$work/option.png" --wrap || fail "--wrap without a profile failed: $(tail -n1 "$work/err")"
  [[ ! -e "$XDG_CONFIG_HOME" ]] || fail "an option made the settings folder"
  finish
  ;;

xscreensaver_config)
  # xscreensaver's settings program builds a command line from this file: the commands, then
  # each control's option. Every one of them must be a command line the program takes; the
  # slider runs from the shortest period the timer runs to the slowest the program takes.
  [[ -f "$saver_config" ]] || { fail "no share/xscreensaver/config/cosmoria.xml"; finish; }
  xmllint --noout "$saver_config" || { fail "cosmoria.xml is not well-formed XML"; finish; }
  xpath() { xmllint --xpath "$1" "$saver_config" 2>/dev/null; }
  [[ $(xpath 'string(/screensaver/@name)') == cosmoria ]] || fail "the screensaver's name is not cosmoria"
  [[ -n $(xpath 'string(/screensaver/_description)') ]] || fail "cosmoria.xml has no description"
  command=$(xpath '/screensaver/command/@arg' | sed 's/.*arg="\([^"]*\)".*/\1/' | paste -sd ' ')
  # What the panel leaves out runs at its default, not as the settings file says.
  [[ $command == "--root --defaults" ]] || fail "the commands are '$command', not --root --defaults"

  lines=()  # command lines, each with what it stands for
  slider=/screensaver//number
  [[ $(xpath "count($slider)") == 1 ]] || fail "not one slider"
  arg=$(xpath "string($slider/@arg)") low=$(xpath "string($slider/@low)") high=$(xpath "string($slider/@high)")
  default=$(xpath "string($slider/@default)")
  [[ "$low $high $default" == "10 99 20" ]] || fail "the speed slider runs $low..$high, default $default"
  [[ $(xpath "string($slider/@convert)") == invert ]] || fail "the speed slider does not run Slower to Faster"
  [[ "$(xpath "string($slider/@_low-label)") $(xpath "string($slider/@_high-label)")" == "Slower Faster" ]] ||
    fail "the slider's labels are not Slower and Faster"
  for value in "$low" "$default" 57 "$high"; do lines+=("${arg//%/$value}"); done
  # One past the slow end is refused: that end is the program's.
  for value in $((high + 1)); do
    # shellcheck disable=SC2086
    if env -u DISPLAY "$program" $command ${arg//%/$value} >/dev/null 2>"$work/err" ||
      ! grep -q 'must be a whole number' "$work/err"; then
      fail "the program takes '${arg//%/$value}', outside the slider: $(head -n1 "$work/err")"
    fi
  done
  count=$(xpath 'count(/screensaver//boolean)')
  ((count == 3)) || fail "$count check boxes, not 3"
  for ((i = 1; i <= count; ++i)); do
    set_arg=$(xpath "string((/screensaver//boolean)[$i]/@arg-set)")
    unset_arg=$(xpath "string((/screensaver//boolean)[$i]/@arg-unset)")
    [[ -n $set_arg$unset_arg ]] || fail "check box $i adds nothing either way"
    [[ -n $set_arg ]] && lines+=("$set_arg")
    [[ -n $unset_arg ]] && lines+=("$unset_arg")
  done
  galaxies="/screensaver//select[@id='galaxies']/option"
  options=$(xpath "count($galaxies)")
  ((options == 9)) || fail "$options galaxy choices, not Random and 1 to 8"
  # Every choice says its option, the default (the first) too.
  for ((i = 1; i <= options; ++i)); do
    set_arg=$(xpath "string(($galaxies)[$i]/@arg-set)")
    want="--galaxies $((i - 1))"
    ((i == 1)) && want="--galaxies random"
    [[ $set_arg == "$want" ]] || fail "galaxy choice $i sets '$set_arg', not '$want'"
    lines+=("$set_arg")
  done
  # The star size: the desktop's own scale by default (nothing passed), else --scale 1 to 4.
  sizes="/screensaver//select[@id='scale']/option"
  options=$(xpath "count($sizes)")
  ((options == 5)) || fail "$options star sizes, not the desktop's and 1 to 4"
  for ((i = 1; i <= options; ++i)); do
    set_arg=$(xpath "string(($sizes)[$i]/@arg-set)")
    want="--scale $((i - 1))"
    ((i == 1)) && want=""
    [[ $set_arg == "$want" ]] || fail "star size $i sets '$set_arg', not '$want'"
    [[ -n $set_arg ]] && lines+=("$set_arg")
  done
  (($(xpath 'count(/screensaver//select)') == 2)) || fail "menus other than the galaxies and the star size"
  # All at once, as the settings program may give them.
  lines+=("$(printf '%s ' "${lines[@]}")")

  # Each line run as the daemon runs it, into a window of its own under a private X server:
  # each has made its preview window there and still runs, and status 0 on SIGTERM.
  start_x 320x240x24 || finish
  coproc PARENT { exec "$PARENT_WINDOW" 0 0 320 240; }
  pids+=($PARENT_PID)
  read -r -t $((patience / 1000)) window <&"${PARENT[0]}" || { fail "no window to draw in"; finish; }
  savers=()
  for line in "${lines[@]}"; do
    # shellcheck disable=SC2086
    XSCREENSAVER_WINDOW=$window "$program" $command $line >/dev/null 2>"$work/err.${#savers[@]}" &
    savers+=($!)
    pids+=($!)
  done
  # previews: how many preview windows the daemon's window holds.
  previews() { xwininfo -children -id "$window" | grep -c '"Cosmoria preview"'; }
  # all_up: a preview window for each saver, or one of them has ended (told below).
  all_up() {
    local pid
    for pid in "${savers[@]}"; do kill -0 "$pid" 2>/dev/null || return 0; done
    (($(previews) == ${#savers[@]}))
  }
  wait_for "$patience" all_up || fail "$(previews) preview windows for ${#savers[@]} savers after $((patience / 1000)) s"
  for i in "${!savers[@]}"; do
    if kill -0 "${savers[$i]}" 2>/dev/null; then
      kill -TERM "${savers[$i]}"
      wait "${savers[$i]}"
      status=$?
      ((status == 0)) || fail "cosmoria $command ${lines[$i]}: status $status on SIGTERM"
    else
      wait "${savers[$i]}"
      fail "cosmoria $command ${lines[$i]} ended with status $?: $(head -n1 "$work/err.$i")"
    fi
  done
  finish
  ;;

status)
  # Exit statuses and output as the page's EXIT STATUS tells them. No display anywhere here.
  # Each case: expected status | arguments | what standard error must hold.
  cases=(
    "0|--version|"
    "0|--help|"
    "2|/x|cosmoria: unknown mode"
    "2|--no-such-option|cosmoria: unknown option"
    "2|/p|needs a window id"
    "2|/p 0|not a window id"
    "2|config|cosmoria: unknown form: config"
    "2|/s --speed 100|--speed must be a whole number"
    "2|--root --galaxies 9|--galaxies must be random or"
    "2|/c --trails|not for the settings dialog"
    "2|--render|--render needs"
    "2|--render $work/x.png --size 0x5|--size must be"
    "2|--render $work/no/such/folder/x.png|cannot write"
    "2|--xscreensaver-add --root|--xscreensaver-add takes no arguments"
    "2|--xscreensaver-remove /s|takes no arguments"
    "2|--autostart|--autostart needs a value"
    "2|--autostart 0|--autostart must be off or a whole number of seconds"
    "1|/a|password"
    "2|/s|cosmoria: "
    "2|/p 12345|cosmoria: "
    "2|/c|cosmoria: "
    "2|-root|cosmoria: "
  )
  for entry in "${cases[@]}"; do
    IFS='|' read -r want args err <<<"$entry"
    # shellcheck disable=SC2086  # the arguments are words
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XSCREENSAVER_WINDOW \
      timeout 20 "$program" $args >"$work/out" 2>"$work/err"
    got=$?
    [[ $got == "$want" ]] || fail "cosmoria $args: status $got, the page says $want ($(head -n1 "$work/err"))"
    if [[ $want != 0 ]]; then
      [[ ! -s "$work/out" ]] || fail "cosmoria $args wrote to standard output: $(head -n1 "$work/out")"
      [[ $(head -n1 "$work/err") == cosmoria:* && $(head -n1 "$work/err") == *"$err"* ]] ||
        fail "cosmoria $args: first line of standard error is '$(head -n1 "$work/err")', wanted one with '$err'"
    fi
  done
  finish
  ;;

metainfo)
  # What software centres read: valid to AppStream's strictest check, and every name in it
  # naming something installed or shipped.
  [[ -f "$metainfo" ]] || { fail "no share/metainfo/cosmoria.metainfo.xml"; finish; }
  out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate failed: $out"
  problems=$(grep -E '^[EWIP]: ' <<<"$out")
  [[ -z $problems ]] || fail "appstreamcli validate: $problems"
  xpath() { xmllint --xpath "$1" "$metainfo" 2>/dev/null; }
  [[ $(xpath 'string(/component/@type)') == desktop-application ]] || fail "the component is not a desktop application"
  launchable=$(xpath 'string(/component/launchable[@type="desktop-id"])')
  [[ -n $launchable && -f "$prefix/share/applications/$launchable" ]] ||
    fail "the launchable '$launchable' is no installed desktop entry"
  binary=$(xpath 'string(/component/provides/binary)')
  [[ -n $binary && -x "$prefix/bin/$binary" ]] || fail "the binary '$binary' it provides is not installed"
  version=$("$program" --version)
  [[ "cosmoria $(xpath 'string(/component/releases/release[1]/@version)')" == "$version" ]] ||
    fail "the latest release is $(xpath 'string(/component/releases/release[1]/@version)'), the program says '$version'"
  [[ $(xpath 'string(/component/content_rating/@type)') == oars-1.1 ]] || fail "no OARS content rating"
  homepage=$(xpath 'string(/component/url[@type="homepage"])')
  [[ $homepage == https://* ]] || fail "the homepage is '$homepage'"
  # The copyright file names the same homepage and contact: both come from one CMake setting.
  copyright="$prefix/share/doc/cosmoria/copyright"
  [[ $(sed -n 's/^Source: //p' "$copyright") == "$homepage" ]] ||
    fail "the copyright file's Source is '$(sed -n 's/^Source: //p' "$copyright")', the homepage '$homepage'"
  # The licence is the checkout's LICENSE in both: the MIT licence by its SPDX id here, and in the
  # copyright file by Debian's name for it, with LICENSE's copyright line and text.
  [[ $(xpath 'string(/component/project_license)') == MIT ]] ||
    fail "the project licence is '$(xpath 'string(/component/project_license)')', not MIT"
  [[ $(sed -n 's/^License: //p' "$copyright" | sort -u) == Expat ]] ||
    fail "the copyright file's licence is '$(sed -n 's/^License: //p' "$copyright" | sort -u | tr '\n' ' ')', not Expat"
  [[ "Copyright (c) $(sed -n 's/^Copyright: //p' "$copyright")" == "$(head -n1 "$source/LICENSE")" ]] ||
    fail "the copyright file's holder is not LICENSE's: $(sed -n 's/^Copyright: //p' "$copyright")"
  text=$(awk 'paragraph && /^ / { line = substr($0, 2); print (line == "." ? "" : line) }
    /^License: / { paragraph = seen++ > 0 }' "$copyright")
  [[ $text == "$(tail -n +3 "$source/LICENSE")" ]] || fail "the copyright file's licence text is not LICENSE's"
  # Each screenshot is a picture of docs/ at the homepage, of the size that picture has.
  count=$(xpath 'count(/component/screenshots/screenshot)')
  ((count >= 1)) || fail "no screenshot"
  for ((i = 1; i <= count; ++i)); do
    image="/component/screenshots/screenshot[$i]/image"
    url=$(xpath "string($image)")
    file=${url#"$homepage/"}
    [[ $file == docs/*.png && -f "$source/$file" ]] || { fail "screenshot $i, $url, is no picture of docs/"; continue; }
    read -r w h < <(od -An -tu1 -j16 -N8 "$source/$file" |
      awk '{ print ($1*16777216 + $2*65536 + $3*256 + $4), ($5*16777216 + $6*65536 + $7*256 + $8) }')
    [[ "$(xpath "string($image/@width)")x$(xpath "string($image/@height)")" == "${w}x$h" ]] ||
      fail "screenshot $file is said to be $(xpath "string($image/@width)")x$(xpath "string($image/@height)"), it is ${w}x$h"
  done
  finish
  ;;

package)
  # The Debian package from this build: lintian's strictest run finds nothing, it holds what
  # `cmake --install` installs (with the manual page compressed, the changelog and the lintian
  # note Debian wants), and the README names its dependencies.
  out=$(cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" 2>&1) || { echo "$out"; fail "cpack failed"; finish; }
  deb=$(compgen -G "$work/package/*.deb" | head -n1)
  [[ -f $deb ]] || { echo "$out"; fail "cpack made no .deb"; finish; }
  lint=$(lintian --pedantic --display-info "$deb" 2>&1)
  status=$?
  lint=$(grep -v '^running with root privileges' <<<"$lint")
  ((status == 0)) && [[ -z $lint ]] || fail "lintian (status $status): $lint"

  dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x failed"
  expected=$(cd "$prefix" && find . ! -type d | sed -e 's|^\./||' -e 's|^share/man/man1/cosmoria\.1$|&.gz|';
    echo share/doc/cosmoria/changelog.Debian.gz; echo share/lintian/overrides/cosmoria)
  diff <(sort <<<"$expected") <(cd "$work/unpacked/usr" && find . ! -type d | sed 's|^\./||' | sort) ||
    fail "the package's files differ from the installed tree's (< expected, > in the package)"
  [[ -z "$(cd "$work/unpacked" && find . -mindepth 1 -maxdepth 1 ! -name usr)" ]] || fail "the package has files outside /usr"
  for file in share/metainfo/cosmoria.metainfo.xml share/doc/cosmoria/copyright share/applications/cosmoria.desktop; do
    cmp -s "$prefix/$file" "$work/unpacked/usr/$file" || fail "the package's $file differs from the installed one"
  done
  # Its user unit is made for /usr too.
  grep -qx 'ExecStart=/usr/bin/cosmoria --idle 600' "$work/unpacked/usr/$USER_UNIT_DIR/cosmoria-idle.service" ||
    fail "the package's user unit does not start /usr/bin/cosmoria --idle 600: $(grep ExecStart "$work/unpacked/usr/$USER_UNIT_DIR/cosmoria-idle.service")"
  # Its manual page is made for /usr: the installed one with the prefix read as /usr, and every
  # path under /usr it names is in the package (the toolkit program among them).
  zcat "$work/unpacked/usr/share/man/man1/cosmoria.1.gz" >"$work/package.1"
  same_text_but_prefix "$work/package.1" "$manual" "$prefix" || fail "the package's manual page differs beyond its prefix"
  packaged=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$work/package.1" 2>/dev/null | col -bx | named_paths /usr)
  grep -qx /usr/libexec/cosmoria/cosmoria-qt <<<"$packaged" ||
    fail "the package's manual page does not name /usr/libexec/cosmoria/cosmoria-qt: $(echo $packaged)"
  while read -r path; do
    [[ -e $work/unpacked$path || -L $work/unpacked$path ]] || fail "the package's manual page names $path, which it does not hold"
  done <<<"$packaged"
  # The program is the build's, stripped: it draws the same picture.
  "$work/unpacked/usr/bin/cosmoria" --render "$work/packaged.png" --size 160x100 --seed 3 --ticks 40 &&
    "$program" --render "$work/installed.png" --size 160x100 --seed 3 --ticks 40 &&
    cmp -s "$work/packaged.png" "$work/installed.png" || fail "the packaged program draws another picture"

  # One contact and one homepage everywhere.
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  copyright="$work/unpacked/usr/share/doc/cosmoria/copyright"
  [[ $(sed -n 's/^Upstream-Contact: //p' "$copyright") == "$maintainer" ]] || fail "the copyright file's contact is not the maintainer '$maintainer'"
  [[ $(zcat "$work/unpacked/usr/share/doc/cosmoria/changelog.Debian.gz" | sed -n 's/^ -- \(.*>\)  .*/\1/p' | head -n1) == "$maintainer" ]] ||
    fail "the changelog is not signed by the maintainer '$maintainer'"
  [[ $(sed -n 's/^Source: //p' "$copyright") == "$(dpkg-deb -f "$deb" Homepage)" ]] || fail "the copyright file's Source is not the Homepage"

  # The README's list of dependencies is the package's, name for name.
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -E 's/^ *//; s/ .*//' | sort)
  listed=$(tr '\n' ' ' <"$source/README.md" | grep -oE 'on Debian 12 that is +`[^`]*`' | sed -E 's/.*`(.*)`/\1/' |
    tr ',' '\n' | sed -E 's/^ *//; s/ *$//' | sort)
  [[ -n $listed ]] || fail "the README has no list of the package's dependencies ('on Debian 12 that is \`...\`')"
  [[ "$listed" == "$depends" ]] || fail "the README lists the dependencies: $(echo $listed), the package has: $(echo $depends)"
  finish
  ;;

saver)
  # As an X11 saver daemon runs it: -root, $XSCREENSAVER_WINDOW naming a window of the
  # daemon's, ended with SIGTERM. The window and the screenshot check are the display tests'
  # own helpers (tests/e2e): PARENT_WINDOW and XWD_CHECK.
  # A white root and a white window: whatever is drawn outside the window, or not drawn in it,
  # shows.
  start_x 640x480x24 -wr || finish

  coproc PARENT { exec "$PARENT_WINDOW" 200 100 240 180 ffffff; }
  pids+=($PARENT_PID)
  read -r -t $((patience / 1000)) window <&"${PARENT[0]}" || { fail "the daemon's window was not made"; finish; }
  # counts: shot becomes the counts of a screenshot of the daemon's window (see xwd_check); it
  # runs in this shell, so that a screenshot or a count that did not come is told, and stops the
  # check.
  counts() {
    shot=""
    xwd -root -silent >"$work/shot.xwd" || { fail "xwd took no screenshot"; finish; }
    shot=$("$XWD_CHECK" "$work/shot.xwd" 200 100 240 180)
    [[ $shot =~ ^hue_in=[0-9]+\ black_in=[0-9]+\ other_in=[0-9]+\ hue_out=[0-9]+\ black_out=[0-9]+\ other_out=[0-9]+$ ]] ||
      { fail "xwd_check printed '$shot', not its counts"; finish; }
  }
  count() { sed -n "s/.*\b$1=\([0-9]*\).*/\1/p" <<<"$2"; }
  # drawn: the saver has ended, or it covers the window with stars.
  drawn() {
    kill -0 "$saver" 2>/dev/null || return 0
    counts
    (($(count hue_in "$shot") > 0 && $(count other_in "$shot") == 0))
  }
  ended() { ! kill -0 "$saver" 2>/dev/null; }

  XSCREENSAVER_WINDOW=$(printf '0x%x' "$window") "$program" -root >"$work/out" 2>"$work/err" &
  saver=$!
  pids+=($saver)
  shot=""
  wait_for "$patience" drawn
  if ! kill -0 "$saver" 2>/dev/null; then
    wait "$saver"
    fail "cosmoria -root ended by itself with status $?: $(head -n3 "$work/err")"
  else
    (($(count hue_in "$shot") > 0)) || fail "no stars in \$XSCREENSAVER_WINDOW after $((patience / 1000)) s: $shot"
    (($(count other_in "$shot") == 0)) || fail "the window is not covered by the saver: $shot"
    (($(count hue_out "$shot") + $(count black_out "$shot") == 0)) || fail "drawn outside the window: $shot"
    kill -TERM "$saver"
    if ! wait_for "$patience" ended; then
      fail "cosmoria -root still runs $((patience / 1000)) s after SIGTERM"
    else
      wait "$saver"
      status=$?
      ((status == 0)) || fail "cosmoria -root exits with status $status on SIGTERM"
    fi
  fi
  [[ ! -s "$work/out" ]] || fail "cosmoria -root wrote to standard output: $(head -n3 "$work/out")"

  # A window id that names no window: status 2 and one line, as the page says.
  XSCREENSAVER_WINDOW=0x7ffffff0 timeout 20 "$program" -root >"$work/out" 2>"$work/err"
  status=$?
  ((status == 2)) || fail "-root with a missing window: status $status, the page says 2 ($(head -n1 "$work/err"))"
  [[ $(wc -l <"$work/err") == 1 && $(head -n1 "$work/err") == cosmoria:* ]] ||
    fail "-root with a missing window says: $(cat "$work/err")"
  [[ ! -s "$work/out" ]] || fail "-root with a missing window wrote to standard output"
  finish
  ;;

*)
  echo "installed_tree.sh: unknown check $check" >&2
  exit 2
  ;;
esac
