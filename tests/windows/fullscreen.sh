#!/usr/bin/env bash
# /s under Wine with Direct3D 9: the whole screen shows the moon above the centre, clouds,
# trees along the bottom (against a copy without the tree model) and the driver's
# frame-rate text "Direct3D 9.0 FPS:..." at the top left. A second /s ends with 0 and
# leaves the first running; a key ends the first with 0.
. "$(dirname "$0")/lib.sh"

# run_and_shot SCR PNG : runs SCR /s and takes a screenshot once frames are coming; the
# saver stays running.
run_and_shot() {
    start_saver "$1" /s
    id=$(wait_window "Screen Saver" 90) || { tail -n 20 "$WORK/saver.err" >&2; fail "$1: no saver window"; }
    wait_frame || fail "$1: no frame presented"
    sleep 3
    shot "$2"
}

end_with_key() {
    xdotool key a
    wait_exit "$saver_pid" 30 || fail "a key did not end the saver"
    [ "$exit_status" = 0 ] || fail "exit status $exit_status after a key"
}

run_and_shot "$SCR" "$WORK/full.png"
read -r w h < <(xwininfo -id "$id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
[ "$w $h" = "1280 720" ] || fail "saver window is ${w}x${h}, not the whole screen"

check_sky "$WORK/full.png"

# The frame-rate text: white at the top left, starting with the driver's name in the
# engine's built-in font, pixel for pixel as in a frame seen once (fixtures/).
white=$(count_colour "$WORK/full.png" 300x45+0+0 white 10)
[ "$white" -gt 30 ] || fail "no frame-rate text at the top left ($white white pixels)"
convert "$WORK/full.png" -crop 48x10+5+5 +repage -fuzz 10% -fill black +opaque white \
    -fill white -opaque white -colorspace Gray "$WORK/name.png"
differ=$(compare -metric AE "$WORK/name.png" "$(dirname "$0")/fixtures/direct3d_text.png" null: 2>&1)
[ "${differ%%.*}" -le 6 ] || fail "the text does not begin with 'Direct3D 9.0' ($differ pixels differ)"

wine "$SCR" /s >/dev/null 2>&1
status=$?
[ "$status" = 0 ] || fail "second /s exited with $status"
[ "$(xdotool search --name '^Screen Saver$' | wc -l)" = 1 ] || fail "second /s made a window"
kill -0 "$saver_pid" || fail "the first saver ended"
end_with_key
no_window "Screen Saver" || fail "a saver window is left behind"

# Trees: the bottom of the picture changes when the model is left out.
mkdir -p "$WORK/bare/Lunmere"
cp "$SCR" "$WORK/bare/"
cp -r "$(dirname "$SCR")/Lunmere/map" "$WORK/bare/Lunmere/map"
run_and_shot "$WORK/bare/$(basename "$SCR")" "$WORK/bare.png"
end_with_key
convert "$WORK/full.png" -crop 1280x100+0+620 +repage "$WORK/full-bottom.png"
convert "$WORK/bare.png" -crop 1280x100+0+620 +repage "$WORK/bare-bottom.png"
changed=$(compare -metric AE -fuzz 2% "$WORK/full-bottom.png" "$WORK/bare-bottom.png" null: 2>&1)
[ "${changed%%.*}" -gt 12800 ] || fail "no trees along the bottom ($changed pixels differ)"
note "full screen ok"
