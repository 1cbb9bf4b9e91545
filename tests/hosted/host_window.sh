#!/usr/bin/env bash
# Inside a host's window: the whole scene with its frame-rate text (asked for with --fps)
# and no label, the host's size followed, input left to the host; the saver ends within
# 1 s of SIGTERM and at once, with 0 and no X error, when the host window is destroyed;
# installed without its data it still runs.
. "$(dirname "$0")/lib.sh"

start_host() {
    rm -f "$WORK/parent.id"   # a new host's id, never the last one's
    "$PARENT_WINDOW" "$@" >"$WORK/parent.id" &
    parent_pid=$!
    pids+=("$parent_pid")
    for _ in $(seq 100); do [ -s "$WORK/parent.id" ] && break; sleep 0.1; done
    parent=$(cat "$WORK/parent.id")
    [ -n "$parent" ] || fail "no host window"
}

# wait_frame FILE GEOMETRY : waits until a screenshot of the host shows the frame-rate
# text (white) inside GEOMETRY
wait_frame() {
    local i
    for ((i = 0; i < 120; i++)); do
        shot "$1" "$parent"
        [ "$(count_colour "$1" "$2" white 10)" -gt 30 ] && return 0
        sleep 0.5
    done
    return 1
}

start_host 320 240
start_saver -window-id "$(printf '0x%x' "$parent")" --fps
wait_window "Preview" 60 >/dev/null || fail "no hosted window: $(cat "$WORK/saver.err")"
wait_frame "$WORK/first.png" 200x20+0+0 || fail "no frame-rate text in the host window"
magenta=$(count_colour "$WORK/first.png" 320x240+0+0 magenta 5)
[ "$magenta" -lt 50 ] || fail "the saver does not fill its host ($magenta host pixels show)"
label=$(count_colour "$WORK/first.png" 120x18+100+220 "rgb(100,130,255)" 6)
[ "$label" -lt 5 ] || fail "a label under the hosted picture ($label label pixels)"

# Input over it belongs to the host: the saver keeps running and takes no grab.
xdotool mousemove 200 200 sleep 0.2 mousemove 300 300 click 1 key a
still_running "$saver_pid" 2 || fail "the hosted saver ended on input"

# The host grows: the picture follows, the frame-rate text stays in the top left corner.
xdotool windowsize "$parent" 480 360
for ((i = 0; i < 60; i++)); do
    shot "$WORK/grown.png" "$parent"
    magenta=$(count_colour "$WORK/grown.png" 480x360+0+0 magenta 5)
    white=$(count_colour "$WORK/grown.png" 200x20+0+0 white 10)
    [ "$magenta" -lt 50 ] && [ "$white" -gt 30 ] && break
    sleep 0.5
done
[ "$magenta" -lt 50 ] || fail "the saver did not follow its host to 480x360 ($magenta host pixels show)"
[ "$white" -gt 30 ] || fail "after the resize the frame is not drawn to the window's size"

# The host window goes away: the saver ends at once with 0 and reports no X error.
xdotool windowkill "$parent" 2>/dev/null || kill -KILL "$parent_pid"
wait_exit "$saver_pid" 2 || fail "the saver outlived its host window by more than 2 s"
[ "$exit_status" = 0 ] || fail "exit status $exit_status after the host went"
if grep -qiE 'X Error|BadWindow|BadDrawable|BadMatch' "$WORK/saver.err" "$WORK/saver.out"; then
    fail "X error reported: $(cat "$WORK/saver.err")"
fi
note "host destroyed: the saver ended with 0, quietly"

# SIGTERM: ends within 1 s with 0.
start_host 320 240
start_saver --window-id "$parent" --fps
wait_window "Preview" 60 >/dev/null || fail "no hosted window for the SIGTERM case"
wait_frame "$WORK/term.png" 200x20+0+0 || fail "no frame before SIGTERM"
kill -TERM "$saver_pid"
wait_exit "$saver_pid" $(((${END_LIMIT_MS:-1000} + 999) / 1000)) ||
    fail "SIGTERM did not end the hosted saver within ${END_LIMIT_MS:-1000} ms"
[ "$exit_status" = 0 ] || fail "exit status $exit_status after SIGTERM"
note "SIGTERM ends the hosted saver within 1 s"

# Installed, but its data directory gone (the link beside the program dangles): it still
# runs, draws its frame-rate text and ends with 0.
stage_install
rm -rf "$WORK/usr/share/lunmere"
start_host 320 240
SAVER=$WORK/usr/libexec/lunmere/lunmere start_saver -window-id "$parent" -fps
wait_window "Preview" 60 >/dev/null || fail "no hosted window without the data: $(cat "$WORK/saver.err")"
wait_frame "$WORK/nodata.png" 200x20+0+0 || fail "no frame without the data"
kill -TERM "$saver_pid"
wait_exit "$saver_pid" 20 || fail "SIGTERM did not end the saver without its data"
[ "$exit_status" = 0 ] || fail "exit status $exit_status without the data"
note "without its data the installed saver still runs"
