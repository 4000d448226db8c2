#!/usr/bin/env bash
# bench/present_requests.cpp on a fresh Xvfb of each size, TICKS ticks a way (default 250).
#   bench/present.sh PRESENT_REQUESTS [TICKS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tests/xvfb.sh"
program=${1:?usage: present.sh PRESENT_REQUESTS [TICKS]}
ticks=${2:-250}
xvfb_session
write_profile Speed=20 Random=0 NumGalaxy=8 StarSize=1 Wrap=0 Erase=0 Cls=1
for size in 1920x1080 3840x2160; do
  start_xvfb "$work" -noreset -br -screen 0 "${size}x24" || { echo "present: Xvfb did not start" >&2; exit 1; }
  echo "$size, 8 galaxies, $ticks ticks at 20 ms a way, per tick:"
  "$program" "$server" "${size%x*}" "${size#*x}" "$ticks" | sed 's/^/  /'
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=""
done
