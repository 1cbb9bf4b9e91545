#!/usr/bin/env bash
# /p <id> fills the named window with the scene and writes "Lunmere" in (100, 130, 255),
# centred 20 pixels above its bottom. It ignores input and ends when its parent goes away.
. "$(dirname "$0")/lib.sh"

"$PARENT_WINDOW" 320 240 >"$WORK/parent.id" &
parent_pid=$!
pids+=("$parent_pid")
for _ in $(seq 100); do [ -s "$WORK/parent.id" ] && break; sleep 0.1; done
parent=$(cat "$WORK/parent.id")
[ -n "$parent" ] || fail "no parent window"

# "Lunmere" pixels in the label's place, centred 20 pixels above the bottom
label_pixels() { count_colour "$1" 120x18+100+220 "rgb(100,130,255)" 6; }

start_ready "Preview" /p "$parent"
# The label is written over each frame after the frame is presented, so a screenshot taken
# between the two shows the frame without it: take screenshots until one shows it.
for _ in $(seq 50); do
    shot "$WORK/p.png" "$parent" || fail "no screenshot"
    [ "$(label_pixels "$WORK/p.png")" -gt 15 ] && break
    sleep 0.1
done
magenta=$(count_colour "$WORK/p.png" 320x240+0+0 magenta 5)
[ "$magenta" -lt 50 ] || fail "the preview does not fill its parent ($magenta parent pixels show)"
# The scene: the moon just above the middle, far brighter than the sky beside it, and the
# frame-rate text at the top left.
moon=$(mean_brightness "$WORK/p.png" 12x12+154+80)
sky=$(mean_brightness "$WORK/p.png" 12x12+260+40)
[ $((moon - sky)) -gt 80 ] || fail "no moon in the preview (moon $moon, sky $sky)"
text=$(count_colour "$WORK/p.png" 160x20+0+0 white 10)
[ "$text" -gt 30 ] || fail "no frame-rate text in the preview ($text white pixels)"
label=$(label_pixels "$WORK/p.png")
[ "$label" -gt 15 ] || fail "no label in (100,130,255) above the bottom ($label pixels)"
left=$(count_colour "$WORK/p.png" 60x18+100+220 "rgb(100,130,255)" 6)
right=$(count_colour "$WORK/p.png" 60x18+160+220 "rgb(100,130,255)" 6)
[ $((left * 3)) -gt "$right" ] && [ $((right * 3)) -gt "$left" ] || fail "label not centred ($left | $right)"

# Input over the preview does not end it.
xdotool mousemove 260 300 sleep 0.3 mousemove 300 330 click 1 key a || fail "xdotool failed"
still_running "$saver_pid" 2 || fail "the preview ended on input"

kill -TERM "$parent_pid"
xdotool search --name '^Preview host$' | while read -r w; do xdotool windowkill "$w" 2>/dev/null; done
wait_exit "$saver_pid" 20 || fail "the preview outlived its parent"
[ "$exit_status" = 0 ] || fail "preview exit status $exit_status"
note "preview ok"
