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
run_and_shot() { SAVER=$1 shoot_saver "$2"; }

brightness() { mean_brightness "$@" | cut -d. -f1; }

# The whole scene.
run_and_shot "$SAVER" "$WORK/full.png"
has_frame_rate_text "$WORK/full.png" || fail "no frame-rate text"

# The moon starts at (350, 350, 0), 120 units above the camera's target: just above the
# middle of the picture, far brighter than the night sky beside it.
moon=$(brightness "$WORK/full.png" 30x30+623+242)
sky=$(brightness "$WORK/full.png" 30x30+1000+100)
[ $((moon - sky)) -gt 80 ] || fail "no moon above the centre (moon $moon, sky $sky)"

# Clouds make broad changes of brightness across the sky; stars alone would not.
read -r high low < <(convert "$WORK/full.png" -crop 1280x300+0+300 +repage -colorspace Gray \
    -scale '16x4!' -format '%[fx:round(maxima*255)] %[fx:round(minima*255)]' info:)
[ $((high - low)) -gt 15 ] || fail "no clouds across the sky (blocks $low..$high)"

# Trees: the bottom of the picture changes when the model is left out. Without the model
# and the sounds the rest of the scene, the frame-rate text included, is drawn as usual.
make_install "$WORK/bare"
ln -s "$data/map" "$WORK/bare/Lunmere/map"
run_and_shot "$WORK/bare/lunmere" "$WORK/bare.png"
convert "$WORK/full.png" -crop 1280x100+0+620 +repage "$WORK/full-bottom.png"
convert "$WORK/bare.png" -crop 1280x100+0+620 +repage "$WORK/bare-bottom.png"
changed=$(compare -metric AE -fuzz 2% "$WORK/full-bottom.png" "$WORK/bare-bottom.png" null: 2>&1)
[ "${changed%%.*}" -gt 12800 ] || fail "no trees along the bottom ($changed pixels differ)"
has_frame_rate_text "$WORK/bare.png" || fail "no model or sounds: no frame-rate text"

# A tree model that is not one: the scene without trees, the text as usual.
make_install "$WORK/bad-model"
ln -s "$data/map" "$WORK/bad-model/Lunmere/map"
mkdir -p "$WORK/bad-model/Lunmere/models"
printf 'not a model\n\001\002{ Mesh 3;;; }}}\n' >"$WORK/bad-model/Lunmere/models/tree1.x"
run_and_shot "$WORK/bad-model/lunmere" "$WORK/bad-model.png"
has_frame_rate_text "$WORK/bad-model.png" || fail "corrupt model: no frame-rate text"

# No data files at all, then every file present but unreadable: the saver still runs and
# ends with 0. Without its textures the sky box is plain white, the whole picture with it
# (the white frame-rate text cannot be told from it).
make_install "$WORK/empty"
make_install "$WORK/corrupt"
mkdir -p "$WORK/corrupt/Lunmere/map" "$WORK/corrupt/Lunmere/models"
for image in "$data"/map/*.png; do
    head -c 60 "$image" >"$WORK/corrupt/Lunmere/map/$(basename "$image")"
done
cp "$WORK/bad-model/Lunmere/models/tree1.x" "$WORK/corrupt/Lunmere/models/"
for install in empty corrupt; do
    run_and_shot "$WORK/$install/lunmere" "$WORK/$install.png"
    white=$(count_colour "$WORK/$install.png" 1280x720+0+0 white 2)
    [ "$white" -gt 900000 ] || fail "$install data: not the untextured white sky ($white white pixels)"
done
note "night scene ok"
