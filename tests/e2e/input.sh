#!/usr/bin/env bash
# The full-screen saver ends the way a person expects: a key, Alt, a click, a movement of
# more than 4 pixels, another window taking the focus. A key release alone, the wheel, a
# button release and a movement of 4 pixels do not end it.
. "$(dirname "$0")/lib.sh"

# run_case NAME SHOULD_END ACTIONS... : starts a saver with the pointer at (600, 300),
# performs the xdotool actions and checks whether it ended (with status 0).
run_case() {
    local name=$1 should_end=$2; shift 2
    xdotool mousemove --sync 600 300
    start_saver /s
    wait_window "Screen Saver" 60 >/dev/null || fail "$name: no saver window"
    sleep 1.5
    "$@"
    if [ "$should_end" = yes ]; then
        wait_exit "$saver_pid" 20 || fail "$name: the saver did not end"
        [ "$exit_status" = 0 ] || fail "$name: exit status $exit_status"
        no_window "Screen Saver" || fail "$name: a window is left behind"
    else
        still_running "$saver_pid" 3 || fail "$name: the saver ended"
        kill -TERM "$saver_pid"
        wait_exit "$saver_pid" 20 || fail "$name: SIGTERM did not end it"
    fi
    note "$name ok"
}

focus_other_window() {
    "$PARENT_WINDOW" 200 100 >"$WORK/other.id" &
    pids+=("$!")
    for _ in $(seq 100); do [ -s "$WORK/other.id" ] && break; sleep 0.1; done
    xdotool windowfocus "$(cat "$WORK/other.id")"
}

run_case "move 4 pixels" no xdotool mousemove --sync 604 300
run_case "move 2+2 pixels" no xdotool mousemove --sync 602 302
run_case "move 3+2 pixels" yes xdotool mousemove 603 302
run_case "small moves adding up" yes xdotool mousemove 602 300 sleep 0.3 mousemove 604 300 sleep 0.3 mousemove 605 300
run_case "key" yes xdotool key a
run_case "Alt" yes xdotool key alt
run_case "left click" yes xdotool click 1
run_case "right click" yes xdotool click 3
run_case "key release alone" no xdotool keyup a
run_case "wheel" no xdotool click 4
run_case "button release alone" no xdotool mouseup 1
run_case "another window takes the focus" yes focus_other_window
