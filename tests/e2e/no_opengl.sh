#!/usr/bin/env bash
# On a display without OpenGL the saver shows the "Debug" box once; the empty window then
# stays until it is closed.
. "$(dirname "$0")/lib.sh"

start_saver /s
box=$(wait_window "Debug" 60) || fail "no Debug box"
shot "$WORK/box.png"
xdotool key Return
for _ in $(seq 50); do no_window "Debug" && break; sleep 0.1; done
no_window "Debug" || fail "Return did not close the box"
wait_window "Screen Saver" 10 >/dev/null || fail "no saver window after the box"
still_running "$saver_pid" 2 || fail "the saver ended after the box"
kill -TERM "$saver_pid"
wait_exit "$saver_pid" 20 || fail "SIGTERM did not end the saver"
[ "$exit_status" = 0 ] || fail "exit status $exit_status"
note "device failure ok"
