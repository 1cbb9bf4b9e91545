#!/usr/bin/env bash
# Runs a command under a private Xvfb server and exits with the command's status.
#   tests/with_xvfb.sh CMD ARGS...
# The server is 1280x720x24 with GLX on; LUNMERE_XVFB_ARGS adds arguments after ours
# (e.g. "-extension GLX" for a display without OpenGL). Xvfb picks a free display number
# itself (-displayfd), so several runs can share the machine.
set -u

if [ $# -eq 0 ]; then
  echo "usage: $0 CMD ARGS..." >&2
  exit 2
fi

workdir=$(mktemp -d "${TMPDIR:-/tmp}/lunmere-xvfb.XXXXXX") || exit 2
xvfb_pid=""

cleanup() {
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null
    for _ in $(seq 1 50); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck disable=SC2086
Xvfb -displayfd 9 -screen 0 1280x720x24 +extension GLX -nolisten tcp \
  ${LUNMERE_XVFB_ARGS:-} 9>"$workdir/display" >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!

# Xvfb writes the display number once it accepts connections; allow a slow machine.
number=""
for _ in $(seq 1 300); do
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with_xvfb: Xvfb did not start:" >&2
    cat "$workdir/xvfb.log" >&2
    exit 2
  fi
  number=$(head -n1 "$workdir/display" 2>/dev/null | tr -dc '0-9')
  [ -n "$number" ] && grep -q . "$workdir/display" && [ "$(wc -l <"$workdir/display")" -ge 1 ] && break
  number=""
  sleep 0.1
done
if [ -z "$number" ]; then
  echo "with_xvfb: Xvfb gave no display number in time" >&2
  exit 2
fi

export DISPLAY=":$number"
for _ in $(seq 1 300); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
if ! xdpyinfo >/dev/null 2>&1; then
  echo "with_xvfb: display $DISPLAY does not answer" >&2
  exit 2
fi

"$@"
status=$?
exit $status
