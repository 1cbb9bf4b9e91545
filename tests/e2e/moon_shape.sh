#!/usr/bin/env bash
# The picture keeps its proportions when its window changes shape: the moon, a round
# billboard, stays round (width / height of its bright disk within 15 % of 1) in a host
# window made wider, taller and back, and in the full-screen saver when RandR makes the
# screen square.
. "$(dirname "$0")/lib.sh"
SCREEN_MODE=${SCREEN_MODE:?path of e2e_screen_mode}

# moon_box PNG : "WIDTHxHEIGHT" of the largest bright patch (the moon; stars and the
# frame-rate text's letters are far smaller), nothing when there is none
moon_box() {
    convert "$1" -alpha off -colorspace Gray -threshold 45% \
        -define connected-components:verbose=true \
        -define connected-components:area-threshold=20 -connected-components 8 null: |
        awk '$NF == "gray(255)" { split($2, box, /[x+]/)
                                  if ($4 > best) { best = $4; size = box[1] "x" box[2] } }
             END { if (best) print size }'
}

# round BOX HEIGHT : the moon's box is round, and as tall as a moon drawn for a picture of
# that height is (the camera's field of view is vertical: about 7 % of it), so that a
# picture left from before a resize does not count
round() {
    local w=${1%x*} h=${1#*x}
    [ -n "$1" ] && awk -v w="$w" -v h="$h" -v H="$2" \
        'BEGIN { exit !(h > 0 && w / h >= 0.85 && w / h <= 1.15 && h >= 0.055 * H && h <= 0.09 * H) }'
}

# wait_round_moon WINDOW SIZE WHAT : waits until a screenshot of WINDOW is SIZE (WxH), is
# all the saver's (none of a host's magenta shows) and shows a round moon; the moon's box
# in $box
wait_round_moon() {
    local window=$1 size=$2 what=$3 i
    box=""
    for ((i = 0; i < 60; i++)); do
        if shot "$WORK/moon.png" "$window" &&
            [ "$(identify -format '%wx%h' "$WORK/moon.png" 2>/dev/null)" = "$size" ] &&
            [ "$(count_colour "$WORK/moon.png" "$size+0+0" magenta 5)" -lt 50 ]; then
            box=$(moon_box "$WORK/moon.png")
            round "$box" "${size#*x}" && { note "$what: moon $box"; return 0; }
        fi
        sleep 0.5
    done
    cp "$WORK/moon.png" "${TMPDIR:-/tmp}/lunmere-moon-shape.png" 2>/dev/null
    fail "$what: the moon is ${box:-not found}, not round (last picture: ${TMPDIR:-/tmp}/lunmere-moon-shape.png)"
}

# A host window that changes shape under the hosted saver.
"$PARENT_WINDOW" 400 300 >"$WORK/parent.id" &
pids+=("$!")
for _ in $(seq 100); do [ -s "$WORK/parent.id" ] && break; sleep 0.1; done
parent=$(cat "$WORK/parent.id")
[ -n "$parent" ] || fail "no host window"
start_saver --window-id "$parent"
wait_round_moon "$parent" 400x300 "host 400x300"
for size in 800x300 300x600 640x360 400x300; do
    xdotool windowsize "$parent" "${size%x*}" "${size#*x}" || fail "cannot resize the host to $size"
    wait_round_moon "$parent" "$size" "host $size"
done
kill -TERM "$saver_pid"
wait_exit "$saver_pid" 20 || fail "the hosted saver did not end on SIGTERM"

# The full-screen saver on a screen that RandR makes square, then wide again.
start_ready "Screen Saver" /s
wait_round_moon root 1280x720 "full screen 1280x720"
"$SCREEN_MODE" 720 720 || fail "cannot make the screen 720x720"
wait_round_moon root 720x720 "full screen after the change to 720x720"
"$SCREEN_MODE" 1280 720 || fail "cannot make the screen 1280x720 again"
wait_round_moon root 1280x720 "full screen back at 1280x720"
stop_saver "/s"
