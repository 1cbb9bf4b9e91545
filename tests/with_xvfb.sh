#!/usr/bin/env bash
# Runs a command under a private Xvfb server and exits with the command's status.
#   tests/with_xvfb.sh CMD ARGS...
# The server is 1280x720x24 with GLX on; LUNMERE_XVFB_ARGS adds arguments after ours
# (e.g. "-extension GLX" for a display without OpenGL). Xvfb picks a free display number
# itself (-displayfd), so several runs can share the machine. -noreset: otherwise the
# server resets whenever its last client leaves (after each xdotool call), which also
# puts the pointer back in the middle of the screen.
set -u

if [ $# -eq 0 ]; then
  echo "usage: $0 CMD ARGS..." >&2
  exit 2
fi

workdir=$(mktemp -d "${TMPDIR:-/tmp}/lunmere-xvfb.XXXXXX") || exit 2
xvfb_pid=""

stop_xvfb() {
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null
    for _ in $(seq 1 50); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$xvfb_pid" 2>/dev/null
  fi
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}

cleanup() {
  stop_xvfb
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts Xvfb and waits until it answers; fails when it died (e.g. it lost a race for a
# display number with another server that was just going away) or never answered.
start_xvfb() {
  : >"$workdir/display"
  # shellcheck disable=SC2086
  Xvfb -displayfd 9 -screen 0 1280x720x24 +extension GLX -nolisten tcp -noreset \
    ${LUNMERE_XVFB_ARGS:-} 9>"$workdir/display" >"$workdir/xvfb.log" 2>&1 &
  xvfb_pid=$!

  # Xvfb writes the display number (and a newline) once it accepts connections.
  local number=""
  for _ in $(seq 1 300); do
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    if [ "$(wc -l <"$workdir/display")" -ge 1 ]; then
      number=$(head -n1 "$workdir/display" | tr -dc '0-9')
      break
    fi
    sleep 0.1
  done
  [ -n "$number" ] || return 1

  export DISPLAY=":$number"
  local answered=0
  for _ in $(seq 1 300); do
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    if xdpyinfo >/dev/null 2>&1; then
      answered=$((answered + 1))
      [ "$answered" -ge 2 ] && break
    fi
    sleep 0.1
  done
  [ "$answered" -ge 2 ] && kill -0 "$xvfb_pid" 2>/dev/null
}

started=0
for attempt in 1 2 3 4 5; do
  if start_xvfb; then
    started=1
    break
  fi
  stop_xvfb
  sleep 0.$attempt
done
if [ "$started" -ne 1 ]; then
  echo "with_xvfb: Xvfb did not start:" >&2
  cat "$workdir/xvfb.log" >&2
  exit 2
fi

"$@"
status=$?
exit $status
