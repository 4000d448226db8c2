#!/usr/bin/env bash
# Runs one end-to-end case against the sanitized build. Each report of the address, leak and
# undefined-behaviour sanitizers, from any process of the case (the saver, its monitors'
# processes, the test's own helpers), goes to a file of its own; a case that leaves one fails
# and shows it, whatever the case made of that process's end (a helper's leak at exit, a report
# in a process whose status the case does not read).
#   sanitized_case.sh SCRIPT ARGS...
set -uo pipefail
: "${1:?usage: sanitized_case.sh SCRIPT ARGS...}"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$reports/asan"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$reports/ubsan"
bash "$@"
status=$?
shopt -s nullglob
found=("$reports"/*)
if ((${#found[@]})); then
  for report in "${found[@]}"; do
    echo "== ${report##*/}"
    cat "$report"
  done >&2
  echo "FAIL: the sanitizers reported ${#found[@]} time(s) in: $*" >&2
  exit 1
fi
exit "$status"
