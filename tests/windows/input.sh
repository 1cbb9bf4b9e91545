#!/usr/bin/env bash
# The full-screen saver under Wine ends with 0 on every input meant to end it, every time:
# ten runs in turn of a 5-pixel mouse movement, a key and a click (the saver's window
# procedure sees all of its messages; the engine does not pump them away). A 4-pixel
# movement does not end it, and one more pixel then does.
. "$(dirname "$0")/lib.sh"

# start_fullscreen : a saver with the pointer at (600, 300), running and drawing
start_fullscreen() {
    xdotool mousemove --sync 600 300
    start_saver "$SCR" /s
    wait_window "Screen Saver" 90 >/dev/null || fail "no saver window"
    wait_frame || fail "no frame presented"
}

expect_end() {
    wait_exit "$saver_pid" 20 || fail "$1: the saver did not end"
    [ "$exit_status" = 0 ] || fail "$1: exit status $exit_status"
}

inputs=("mousemove 605 300" "key a" "click 1")
for try in $(seq 0 9); do
    action=${inputs[try % 3]}
    start_fullscreen
    # shellcheck disable=SC2086
    xdotool $action
    expect_end "try $((try + 1)), $action"
done
note "ten inputs ended the saver"

start_fullscreen
xdotool mousemove --sync 604 300
still_running "$saver_pid" 3 || fail "a 4-pixel movement ended the saver"
xdotool mousemove 605 300
expect_end "one pixel more"
note "4 pixels do not end it, 5 do"
