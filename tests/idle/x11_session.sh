#!/usr/bin/env bash
# lunmere-idle on an X11 session: idle from the X server's MIT-SCREEN-SAVER time. It starts
# the saver after the timeout without input and not while input keeps coming, arms again
# when the saver ends, ends with the saver on SIGTERM, and runs once per session.
. "$(dirname "$0")/lib.sh"

t0=$(now_ns)
start_launcher --timeout 3 -- "$STAND_IN"
wait_start 1 || fail "no saver within 20 s of idle"
grep -q "idle time from MIT-SCREEN-SAVER;" "$WORK/launcher.err" || fail "not the X server's idle time: $(cat "$WORK/launcher.err")"
check_delay "$t0" "$started_ns" 2900 6000 "the first saver started"

# A second launcher on the same display refuses and names the first.
"$IDLE" --timeout 3 -- "$STAND_IN" >"$WORK/second.out" 2>"$WORK/second.err"
status=$?
[ "$status" = 1 ] && grep -q "already running in this session (pid $launcher_pid)" "$WORK/second.err" ||
    fail "a second launcher: status $status, $(cat "$WORK/second.err")"
[ "$(wc -l <"$WORK/second.err")" = 1 ] || fail "a second launcher says more than one line"
note "a second launcher refuses"

# The saver ends without input (as it would on a signal): the launcher counts a whole
# timeout again from then, not from the last input long ago.
sleep 1
[ "$(starts)" = 1 ] || fail "a second saver while the first runs"
t1=$(now_ns)
end_pid "$started_pid"
wait_start 2 || fail "no saver after the first one ended"
check_delay "$t1" "$started_ns" 2900 6000 "after the saver ended, the next one started"

# Input every half second for twice the timeout: no saver. Once it stops, the saver
# starts a timeout later (the positive control of the same launcher).
end_pid "$started_pid"
for ((i = 0; i < 14; i++)); do
    sleep 0.5
    xdotool mousemove_relative -- $((i % 2 ? -5 : 5)) 0
done
last_input=$(now_ns)
[ "$(starts)" = 2 ] || fail "a saver started while input kept coming"
note "no saver during 7 s of input"
wait_start 3 || fail "no saver after the input stopped"
check_delay "$last_input" "$started_ns" 2800 6000 "after the last input, the saver started"

# SIGTERM ends the launcher with 0 and the saver it started.
stop_launcher
kill -0 "$started_pid" 2>/dev/null && fail "the saver still runs after the launcher ended"
note "SIGTERM ended the launcher and its saver"

# The lock went with it: a new launcher runs, and SIGINT ends it with 0 too.
start_launcher --timeout 600 -- "$STAND_IN"
still_running "$launcher_pid" 1 || fail "a new launcher did not run: $(cat "$WORK/launcher.err")"
kill -INT "$launcher_pid"
wait_exit "$launcher_pid" 10 && [ "$exit_status" = 0 ] || fail "SIGINT: status ${exit_status:-none}"
note "after the first ended, a new launcher runs; SIGINT ends it with 0"
