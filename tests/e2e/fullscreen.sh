#!/usr/bin/env bash
# /s covers the screen with the scene and writes the frame-rate text in white at the top
# left; a second /s brings the first forward and ends with 0; SIGTERM ends it with 0 and
# leaves no window behind.
. "$(dirname "$0")/lib.sh"

start_ready "Screen Saver" /s
read -r w h < <(xwininfo -id "$window_id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
[ "$w $h" = "1280 720" ] || fail "saver window is ${w}x${h}, not the whole screen"
shot "$WORK/s.png"
white=$(count_colour "$WORK/s.png" 300x45+0+0 white 10)
[ "$white" -gt 30 ] || fail "no frame-rate text at the top left ($white white pixels)"
white_elsewhere=$(count_colour "$WORK/s.png" 300x45+500+600 white 10)
[ "$white_elsewhere" -lt "$white" ] || fail "white text is not where the frame rate belongs"

timeout 30 "$SAVER" /s
status=$?
[ "$status" != 124 ] || fail "the second /s did not end"
[ "$status" = 0 ] || fail "second /s exited with $status"
[ "$(xdotool search --name '^Screen Saver$' | wc -l)" = 1 ] || fail "second /s made a window"
kill -0 "$saver_pid" || fail "the first saver ended"

stop_saver "the first /s"
note "full screen ok"
