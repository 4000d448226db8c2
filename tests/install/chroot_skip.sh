#!/usr/bin/env bash
# The daemon tests in a chroot whose / is not a mount point (as in some containers and build
# chroots), where no private mount namespace can be made: each must report itself skipped
# (status 77, one line saying why), not fail.
#
#   chroot_skip.sh SOURCE_DIR BUILD_DIR PREFIX DAEMON_TREE
#
# XWD_CHECK comes in the environment, as for daemon_test.sh. Needs root: skipped otherwise.
set -uo pipefail
source=$1 build=$2 prefix=$3 daemon_tree=$4
: "${XWD_CHECK:?}"
if [[ $(id -u) != 0 ]]; then
  echo "SKIP: needs root to make the chroot"
  exit 77
fi

# Inside a private mount namespace of our own: a plain folder (no mount point) with the system's
# /usr, /etc and /dev and this tree bound into it.
# The binds live only in that namespace: the folder is removed after it has ended, from outside,
# never while the system's folders are bound into it.
if [[ ${5:-} == inside ]]; then
  root=$6
  mountpoint -q "$root" && { echo "FAIL: the chroot's root $root is a mount point"; exit 1; }
  for dir in usr etc dev "${source#/}" "${build#/}"; do
    mkdir -p "$root/$dir" && mount --rbind "/$dir" "$root/$dir" || { echo "FAIL: cannot bind /$dir"; exit 1; }
  done
  mkdir -p "$root/proc" "$root/tmp" && chmod 1777 "$root/tmp"
  mount -t proc proc "$root/proc" || { echo "FAIL: cannot mount /proc in the chroot"; exit 1; }
  for link in bin lib lib64 sbin; do [[ -L /$link ]] && ln -s "$(readlink "/$link")" "$root/$link"; done
  failures=0
  for case_name in mate xscreensaver xscreensaver_settings xscreensaver_add xscreensaver_dialog; do
    out=$(chroot "$root" env -i PATH=/usr/bin:/bin XWD_CHECK="$XWD_CHECK" \
      bash "$source/tests/install/daemon_test.sh" "$case_name" "$prefix" "$daemon_tree" 2>&1)
    status=$?
    if ((status != 77)); then
      echo "FAIL: daemon_test.sh $case_name in a chroot: status $status, not 77 (skipped): $out"
      failures=$((failures + 1))
    elif [[ $(wc -l <<<"$out") != 1 || $out != "SKIP: "* ]]; then
      echo "FAIL: daemon_test.sh $case_name skipped in a chroot without one line of reason: $out"
      failures=$((failures + 1))
    else
      echo "$case_name: $out"
    fi
  done
  exit $((failures > 0))
fi

# Already in such a chroot (or a container without mount namespaces), this test cannot make its
# own: it is skipped as the daemon tests are there.
if ! reason=$(unshare --mount --propagation private true 2>&1); then
  echo "SKIP: no private mount namespace can be made here to build the chroot in (${reason:-unshare failed})"
  exit 77
fi
root=$(mktemp -d)
unshare --mount --propagation private bash "$(realpath "${BASH_SOURCE[0]}")" "$source" "$build" "$prefix" "$daemon_tree" inside "$root"
status=$?
rm -rf --one-file-system "$root"
exit $status
