#!/usr/bin/env bash
# The night scene as the saver really draws it (OpenGL under Xvfb): the moon in front of
# the camera, clouds over the sky, trees along the bottom (against a run without the tree
# model), and a saver with missing or corrupt data files that still runs and ends cleanly.
. "$(dirname "$0")/../e2e/lib.sh"

data=$(dirname "$SAVER")/Lunmere
[ -f "$data/models/tree1.x" ] || fail "no tree model in $data"

# make_install DIR : the saver copied into DIR, so that DIR/Lunmere is its data directory
make_install() {
    mkdir -p "$1/Lunmere"
    cp "$SAVER" "$1/lunmere"
}

# run_and_shot EXE PNG : runs EXE /s, takes a screenshot once frames are coming, ends it
run_and_shot() {
    SAVER=$1 start_saver /s
    if ! wait_window "Screen Saver" 60 >/dev/null; then
        kill -0 "$saver_pid" 2>/dev/null && echo "saver still running" >&2
        tail -n 20 "$WORK/saver.err" >&2
        fail "$1: no saver window"
    fi
    sleep 5
    shot "$2"
    kill -TERM "$saver_pid"
    wait_exit "$saver_pid" 20 || fail "$1: SIGTERM did not end the saver"
    [ "$exit_status" = 0 ] || fail "$1: exit status $exit_status"
}

brightness() { mean_brightness "$@" | cut -d. -f1; }

# The whole scene.
run_and_shot "$SAVER" "$WORK/full.png"

# The moon starts at (350, 350, 0), 120 units above the camera's target: just above the
# middle of the picture, far brighter than the night sky beside it.
moon=$(brightness "$WORK/full.png" 30x30+623+242)
sky=$(brightness "$WORK/full.png" 30x30+1000+100)
[ $((moon - sky)) -gt 80 ] || fail "no moon above the centre (moon $moon, sky $sky)"

# Clouds make broad changes of brightness across the sky; stars alone would not.
read -r high low < <(convert "$WORK/full.png" -crop 1280x300+0+300 +repage -colorspace Gray \
    -scale '16x4!' -format '%[fx:round(maxima*255)] %[fx:round(minima*255)]' info:)
[ $((high - low)) -gt 15 ] || fail "no clouds across the sky (blocks $low..$high)"

# Trees: the bottom of the picture changes when the model is left out.
make_install "$WORK/bare"
ln -s "$data/map" "$WORK/bare/Lunmere/map"
run_and_shot "$WORK/bare/lunmere" "$WORK/bare.png"
convert "$WORK/full.png" -crop 1280x100+0+620 +repage "$WORK/full-bottom.png"
convert "$WORK/bare.png" -crop 1280x100+0+620 +repage "$WORK/bare-bottom.png"
changed=$(compare -metric AE -fuzz 2% "$WORK/full-bottom.png" "$WORK/bare-bottom.png" null: 2>&1)
[ "${changed%%.*}" -gt 12800 ] || fail "no trees along the bottom ($changed pixels differ)"

# No data files at all, then every file present but unreadable: the saver still runs,
# writes its frame rate and ends with 0.
make_install "$WORK/empty"
make_install "$WORK/corrupt"
mkdir -p "$WORK/corrupt/Lunmere/map" "$WORK/corrupt/Lunmere/models"
for image in "$data"/map/*.png; do
    head -c 60 "$image" >"$WORK/corrupt/Lunmere/map/$(basename "$image")"
done
printf 'not a model\n\001\002{ Mesh 3;;; }}}\n' >"$WORK/corrupt/Lunmere/models/tree1.x"
for install in empty corrupt; do
    run_and_shot "$WORK/$install/lunmere" "$WORK/$install.png"
    white=$(count_colour "$WORK/$install.png" 300x45+0+0 white 10)
    [ "$white" -gt 30 ] || fail "$install data: no frame-rate text ($white white pixels)"
done
note "night scene ok"
