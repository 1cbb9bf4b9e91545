# Helpers of the launcher tests, on top of the end-to-end ones: the launcher runs with a
# stand-in saver that records each start, or with the real saver.
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

IDLE=${IDLE:?path of lunmere-idle}
# A runtime directory of the test's own: the session lock lives there, and no session bus
# of the machine's is found through it.
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

# The stand-in saver: appends "<pid> <start time in ns>" to $WORK/starts and runs until it
# is ended (the test ends it as a saver ends on input).
STAND_IN=$WORK/stand-in
cat >"$STAND_IN" <<STANDIN
#!/bin/bash
echo "\$\$ \$(date +%s%N)" >>"$WORK/starts"
exec sleep 600
STANDIN
chmod +x "$STAND_IN"
: >"$WORK/starts"

now_ns() { date +%s%N; }

# start_launcher ARGS... : runs lunmere-idle in the background; its pid in $launcher_pid
start_launcher() {
    "$IDLE" "$@" >>"$WORK/launcher.out" 2>>"$WORK/launcher.err" &
    launcher_pid=$!
    pids+=("$launcher_pid")
}

starts() { wc -l <"$WORK/starts"; }

# wait_start N [SECONDS] : waits until the stand-in has started N times; the last start's
# pid and time in $started_pid and $started_ns
wait_start() {
    local n=$1 limit=${2:-20} i
    for ((i = 0; i < limit * 20; i++)); do
        if [ "$(starts)" -ge "$n" ]; then
            read -r started_pid started_ns < <(sed -n "${n}p" "$WORK/starts")
            return 0
        fi
        kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended: $(cat "$WORK/launcher.err")"
        sleep 0.05
    done
    return 1
}

# check_delay FROM_NS TO_NS MIN_MS MAX_MS WHAT : the time between two instants is in range
check_delay() {
    local ms=$((($2 - $1) / 1000000))
    [ "$ms" -ge "$3" ] && [ "$ms" -le "$4" ] || fail "$5 after $ms ms, not within $3..$4 ms"
    note "$5 after $ms ms"
}

# end_pid PID : ends a process of the test's and waits for it
end_pid() {
    kill -TERM "$1" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
    fail "process $1 did not end"
}

# stop_launcher : SIGTERM ends the launcher with 0 and the saver it started
stop_launcher() {
    kill -TERM "$launcher_pid"
    wait_exit "$launcher_pid" 15 || fail "SIGTERM did not end the launcher"
    [ "$exit_status" = 0 ] || fail "the launcher's exit status after SIGTERM is $exit_status: $(tail -n 30 "$WORK/launcher.err")"
}
