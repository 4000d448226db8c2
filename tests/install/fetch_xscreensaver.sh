#!/usr/bin/env bash
# The xscreensaver daemon for the daemon tests: its Debian package fetched with
# `apt-get download` and unpacked with `dpkg-deb -x` into CACHE, never installed (the package
# depends on a collection of saver modules that must not come onto the machine). Kept while
# the package's version is the one apt offers.
#   fetch_xscreensaver.sh CACHE
set -uo pipefail
cache=${1:?usage: fetch_xscreensaver.sh CACHE}
mkdir -p "$cache"
exec {lock}>"$cache/.lock"
flock "$lock"

version=$(apt-cache policy xscreensaver 2>/dev/null | sed -n 's/^ *Candidate: //p')
[[ -n $version && $version != "(none)" ]] || {
  echo "FAIL: apt knows no xscreensaver package (run apt-get update)"
  exit 1
}
if [[ -x $cache/tree/usr/bin/xscreensaver && $(cat "$cache/version" 2>/dev/null) == "$version" ]]; then
  echo "xscreensaver $version already unpacked"
else
  rm -rf "$cache/tree" "$cache"/*.deb "$cache/version"
  # apt's download user may not write into a build folder: fetch into a folder it can.
  download=$(mktemp -d)
  trap 'rm -rf "$download"' EXIT
  chmod 777 "$download"
  if ! out=$(cd "$download" && apt-get download "xscreensaver=$version" 2>&1); then
    echo "$out"
    echo "FAIL: apt-get download xscreensaver failed"
    exit 1
  fi
  deb=$(ls "$download"/xscreensaver_*.deb 2>/dev/null | head -n1)
  [[ -f $deb ]] || { echo "FAIL: apt-get download left no xscreensaver_*.deb"; exit 1; }
  dpkg-deb -x "$deb" "$cache/tree" || { echo "FAIL: dpkg-deb -x failed"; exit 1; }
  echo "$version" >"$cache/version"
  echo "xscreensaver $version unpacked"
fi
# The daemon's libraries come from scripts/packages.
missing=$(for program in "$cache"/tree/usr/bin/xscreensaver* "$cache"/tree/usr/libexec/xscreensaver/xscreensaver-gfx; do
  ldd "$program" | grep 'not found'
done | sort -u)
[[ -z $missing ]] || { echo "FAIL: libraries of the xscreensaver daemon are missing: $missing"; exit 1; }
