#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the saver with status 0 in every state: stopped before main
# (the handlers come first, before any library's initialisers), stuck inside the engine's
# model loader during the start-up, and running. The stalls come from a preloaded library
# (STALL_LIBRARY) that stands still where it is told and says so through a marker file.
. "$(dirname "$0")/lib.sh"

STALL_LIBRARY=${STALL_LIBRARY:?path of the preloaded stall library}

# stalled_saver WHERE : starts /s stalled at WHERE (start or model); waits for the marker
stalled_saver() {
    local marker="$WORK/stalled-$1"
    rm -f "$marker"
    LD_PRELOAD=$STALL_LIBRARY LUNMERE_STALL=$1 LUNMERE_STALL_MARKER=$marker start_saver /s
    for _ in $(seq 600); do
        [ -e "$marker" ] && return 0
        kill -0 "$saver_pid" 2>/dev/null || break
        sleep 0.05
    done
    fail "$1: the saver never reached the stall"
}

# ends_in_time SIGNAL WHAT : sends the signal and expects status 0 soon after
ends_in_time() {
    local signal=$1 what=$2 start end
    start=$(date +%s%N)
    kill "-$signal" "$saver_pid"
    # The saver promises one second; a loaded test machine gets some slack.
    wait_exit "$saver_pid" 5 || fail "$what: SIG$signal did not end the saver"
    end=$(date +%s%N)
    [ "$exit_status" = 0 ] || fail "$what: SIG$signal gave exit status $exit_status"
    note "$what: SIG$signal ended it with 0 after $(((end - start) / 1000000)) ms"
}

for where in start model; do
    # Positive control: without a signal the stall holds.
    stalled_saver "$where"
    still_running "$saver_pid" 2 || fail "$where: the stall did not hold (status $exit_status)"
    ends_in_time TERM "stalled at $where"
    for signal in INT HUP; do
        stalled_saver "$where"
        ends_in_time "$signal" "stalled at $where"
    done
done
no_window "Screen Saver" || fail "a saver window is left behind"

# Running: the loop takes the close; the same status.
start_saver /s
wait_window "Screen Saver" 60 >/dev/null || fail "no saver window"
ends_in_time HUP "running"
