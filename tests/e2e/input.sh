#!/usr/bin/env bash
# The full-screen saver ends the way a person expects: a key, Alt, a click, a movement of
# more than 4 pixels, another window taking the focus, the display being powered off. The
# release of a key or a button held since before it started, the wheel and a movement of 4
# pixels do not end it; after each of those a key still does.
. "$(dirname "$0")/lib.sh"

# The display's power level as the saver reads it (the X server here has no DPMS).
export LUNMERE_DISPLAY_POWER_FILE=$WORK/display-power

# run_case NAME yes|no BEFORE ACTION... : with the pointer at (600, 300) and the xdotool
# command BEFORE done ("-" for none), starts a saver, waits until it shows frames, performs
# the action and checks whether the saver ended with status 0. A saver that should not end
# must then end on a key, with status 0.
run_case() {
    local name=$1 should_end=$2 before=$3; shift 3
    echo on >"$LUNMERE_DISPLAY_POWER_FILE"
    xdotool mousemove --sync 600 300 || fail "$name: xdotool could not place the pointer"
    if [ "$before" != - ]; then
        # shellcheck disable=SC2086
        xdotool $before || fail "$name: xdotool $before failed"
    fi
    start_ready "Screen Saver" /s
    "$@" || fail "$name: the action failed ($*)"
    if [ "$should_end" = no ]; then
        still_running "$saver_pid" 3 || fail "$name: the saver ended"
        xdotool key b || fail "$name: xdotool key failed"
        name="$name, then a key"
    fi
    wait_exit "$saver_pid" 20 || fail "$name: the saver did not end"
    [ "$exit_status" = 0 ] || fail "$name: exit status $exit_status"
    no_window "Screen Saver" || fail "$name: a window is left behind"
    note "$name ok"
}

focus_other_window() {
    "$PARENT_WINDOW" 200 100 >"$WORK/other.id" &
    pids+=("$!")
    for _ in $(seq 100); do [ -s "$WORK/other.id" ] && break; sleep 0.1; done
    [ -s "$WORK/other.id" ] || return 1
    xdotool windowfocus "$(cat "$WORK/other.id")"
}

display_off() { echo off >"$LUNMERE_DISPLAY_POWER_FILE"; }

# INPUT_CASES picks a half of the table (ends, stays), so that each half runs as a test of
# its own; without it the whole table runs.
half() { [ -z "${INPUT_CASES:-}" ] || [ "$INPUT_CASES" = "$1" ]; }

half stays && run_case "move 4 pixels" no - xdotool mousemove --sync 604 300
half stays && run_case "move 2+2 pixels" no - xdotool mousemove --sync 602 302
half ends && run_case "move 3+2 pixels" yes - xdotool mousemove 603 302
half ends && run_case "small moves adding up" yes - xdotool mousemove 602 300 sleep 0.3 mousemove 604 300 sleep 0.3 mousemove 605 300
half ends && run_case "key" yes - xdotool key a
half ends && run_case "Alt" yes - xdotool key alt
half ends && run_case "left click" yes - xdotool click 1
half ends && run_case "right click" yes - xdotool click 3
# A held Shift does not repeat (a held letter would), so its release is all the saver sees.
half stays && run_case "release of a key held since before" no "keydown shift" xdotool keyup shift
half stays && run_case "wheel" no - xdotool click 4
half stays && run_case "release of a button held since before" no "mousedown 1" xdotool mouseup 1
half ends && run_case "another window takes the focus" yes - focus_other_window
half ends && run_case "display powered off" yes - display_off
note "input cases (${INPUT_CASES:-all}) ok"
