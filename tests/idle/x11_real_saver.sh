#!/usr/bin/env bash
# lunmere-idle with its default command, the real saver beside it: after the timeout the
# saver covers the screen, a key ends it, it comes back after the next idle time, and
# SIGTERM to the launcher ends both with 0.
. "$(dirname "$0")/lib.sh"

start_launcher --timeout 3
window=$(wait_ready "Screen Saver" 60) || fail "no saver after 60 s: $(cat "$WORK/launcher.err")"
saver=$(pgrep -P "$launcher_pid" -x lunmere) || fail "the saver is not the launcher's child"
note "the launcher started the saver (window $window, pid $saver)"

t1=$(now_ns)
xdotool key space
wait_exit_any() { for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done; return 1; }
wait_exit_any "$saver" || fail "a key did not end the saver"
no_window "Screen Saver" || fail "the saver's window stays after a key"
window=$(wait_ready "Screen Saver" 60) || fail "no saver after the next idle time"
t2=$(now_ns)
check_delay "$t1" "$t2" 2900 30000 "after a key ended it, the saver showed again"
saver=$(pgrep -P "$launcher_pid" -x lunmere) || fail "the second saver is not the launcher's child"

stop_launcher
wait_exit_any "$saver" || fail "the saver still runs after the launcher ended"
no_window "Screen Saver" || fail "the saver's window stays after the launcher ended"
note "SIGTERM ended the launcher and the saver"
