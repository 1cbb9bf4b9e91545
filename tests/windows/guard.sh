#!/usr/bin/env bash
# The exception guard takes only the faults of the thread that set it: a fault on the
# guarded thread comes back to the guard there; a worker's fault while another thread is
# guarded ends the process as an unguarded fault does (it must not resume on the guarded
# thread's jump point); a worker that guards itself is caught on its own thread.
. "$(dirname "$0")/lib.sh"

# probe CASE : runs guard_probe, its output in $WORK/CASE.out, its status in $status
probe() {
    timeout 120 wine "$PROGRAMS/guard_probe.exe" "$1" >"$WORK/$1.out" 2>"$WORK/$1.err"
    status=$?
    tr -d '\r' <"$WORK/$1.out" >"$WORK/$1.txt"
}

# guard_line CASE : the line that says where the guard returned
guard_line() { grep 'guard returned' "$WORK/$1.txt"; }

probe main
[ "$status" = 0 ] || fail "main: status $status: $(cat "$WORK/main.txt")"
line=$(guard_line main)
[[ "$line" =~ ^main:\ guard\ returned\ 1\ on\ thread\ ([0-9]+)\ \(main\ ([0-9]+)\)$ ]] &&
    [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] || fail "main: $line"

probe own
[ "$status" = 0 ] || fail "own: status $status: $(cat "$WORK/own.txt")"
line=$(guard_line own)
[[ "$line" =~ ^worker:\ guard\ returned\ 1\ on\ thread\ ([0-9]+)\ \(main\ ([0-9]+)\)$ ]] &&
    [ "${BASH_REMATCH[1]}" != "${BASH_REMATCH[2]}" ] || fail "own: $line"

probe worker
[ -z "$(guard_line worker)" ] || fail "a worker's fault came back to the main thread's guard: $(guard_line worker)"
[ "$status" != 0 ] && [ "$status" != 124 ] || fail "worker: status $status, expected the fault's"
note "guarded thread, worker with its own guard, unguarded worker (status $status) ok"
