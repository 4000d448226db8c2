# Shared by the benchmark scripts: a private Xvfb that picks its own display number, so that
# runs can go side by side.
# start_xvfb FOLDER OPTIONS...: Xvfb with OPTIONS, its log in FOLDER/xvfb.log; sets server (its
# process id) and DISPLAY. Status 1 when it has not come up within 5 seconds.
start_xvfb() {
  local dir=$1 fd i
  shift
  rm -f "$dir/display"
  exec {fd}>"$dir/display"
  Xvfb -displayfd "$fd" -nolisten tcp "$@" >"$dir/xvfb.log" 2>&1 &
  server=$!
  exec {fd}>&-
  for ((i = 0; i < 1000; ++i)); do
    [[ -s "$dir/display" ]] && break
    sleep 0.005
  done
  [[ -s "$dir/display" ]] || return 1
  export DISPLAY=":$(head -n1 "$dir/display")"
}
