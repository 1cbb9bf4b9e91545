#!/usr/bin/env bash
# Without any idle notice the launcher says so in one line, naming the ways that do start
# a saver there, and ends with 1. Run on an X server without MIT-SCREEN-SAVER, and with
# no display at all. A saver command that cannot run ends it with 1 too.
. "$(dirname "$0")/lib.sh"

check_refusal() {
    local what=$1 status
    shift
    env "$@" "$IDLE" --timeout 3 -- "$STAND_IN" >"$WORK/out" 2>"$WORK/err"
    status=$?
    [ "$status" = 1 ] || fail "$what: status $status, $(cat "$WORK/err")"
    [ "$(wc -l <"$WORK/err")" = 1 ] || fail "$what: not one line: $(cat "$WORK/err")"
    for name in swayidle XScreenSaver xsecurelock; do
        grep -q "$name" "$WORK/err" || fail "$what: does not name $name: $(cat "$WORK/err")"
    done
    [ "$(starts)" = 0 ] || fail "$what: the saver was started"
    note "$what: $(cat "$WORK/err")"
}

xdpyinfo -queryExtensions | grep -q MIT-SCREEN-SAVER && fail "the X server has MIT-SCREEN-SAVER"
check_refusal "X server without MIT-SCREEN-SAVER" -u WAYLAND_DISPLAY
check_refusal "no display" -u WAYLAND_DISPLAY -u DISPLAY
check_refusal "a Wayland display that does not answer" -u DISPLAY WAYLAND_DISPLAY=nothing-here

# A saver that cannot run is reported at once, not at every idle time.
for command in "$WORK/no-such-saver" no-such-saver-on-path; do
    "$IDLE" --timeout 3 -- "$command" >"$WORK/out" 2>"$WORK/err"
    status=$?
    [ "$status" = 1 ] && grep -q "cannot run $command" "$WORK/err" && [ "$(wc -l <"$WORK/err")" = 1 ] ||
        fail "$command: status $status, $(cat "$WORK/err")"
done
note "a saver that cannot run: $(cat "$WORK/err")"
