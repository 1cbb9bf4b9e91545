#!/usr/bin/env bash
# Damaged data files through the built saver: every damaged or crafted tree model (made
# by make_malformed_models from the generated one), damaged images, and every crafted image
# the guard refuses (made by make_crafted_images) as the moon and the sky box. For each the
# saver must show its window, keep drawing the rest of the scene (the moon above the
# centre; with an image missing the sky is washed out, so only the end is checked there),
# end with 0 on SIGTERM, and print no sanitizer report. CASES=REGEX runs only the cases
# whose names match.
. "$(dirname "$0")/../e2e/lib.sh"

MAKE_MALFORMED_MODELS=${MAKE_MALFORMED_MODELS:?path of make_malformed_models}
MAKE_CRAFTED_IMAGES=${MAKE_CRAFTED_IMAGES:?path of make_crafted_images}
MODEL_DIR=${MODEL_DIR:?directory of the generated tree model}
data=$(cd "$(dirname "$SAVER")" && pwd)/Lunmere
[ -f "$MODEL_DIR/tree1.x" ] || fail "no tree model in $MODEL_DIR"

"$MAKE_MALFORMED_MODELS" "$MODEL_DIR" "$WORK/cases" >"$WORK/cases.txt" ||
    fail "could not make the damaged models"
mkdir -p "$WORK/images"
"$MAKE_CRAFTED_IMAGES" "$WORK/images" >"$WORK/images.txt" || fail "could not make the crafted images"

# make_install NAME : a copy of the saver in $WORK/run/NAME with the real images and sounds;
# its data directory's models and map folders are left to the caller.
make_install() {
    local dir=$WORK/run/$1
    mkdir -p "$dir/Lunmere"
    cp "$SAVER" "$dir/lunmere"
    ln -s "$data/sound" "$dir/Lunmere/sound"
    echo "$dir"
}

failures=()
CASES=${CASES:-.}

# wait_moon NAME SECONDS : true once a screenshot shows the moon above the centre, far
# brighter than the sky beside it; its last readings in $moon and $sky
wait_moon() {
    local i
    for ((i = 0; i < $2 * 2; i++)); do
        shot "$WORK/$1.png"
        moon=$(mean_brightness "$WORK/$1.png" 30x30+623+242)
        sky=$(mean_brightness "$WORK/$1.png" 30x30+1000+100)
        [ $((moon - sky)) -gt 80 ] && return 0
        sleep 0.5
    done
    return 1
}

# failed WHY : notes a failure of the current case, with the end of the saver's output
failed() {
    failures+=("$case_name: $*")
    echo "== $case_name: $*" >&2
    tail -n 8 "$WORK/saver.err" >&2
}

# run_case NAME DIR [moon] : runs DIR/lunmere /s, checks the end (and with "moon" the
# picture); notes a failure
run_case() {
    local name=$1 dir=$2
    case_name=$name
    SAVER=$dir/lunmere start_saver /s
    if ! wait_window "Screen Saver" 60 >/dev/null; then
        failed "no saver window within 60 s"
        kill -KILL "$saver_pid" 2>/dev/null
        wait "$saver_pid" 2>/dev/null
        return
    fi
    if ! still_running "$saver_pid" 2; then
        failed "ended by itself with status $exit_status"
        return
    fi
    # The scene around the model: the moon shows once frames come (polled, the first
    # frame takes seconds on a busy machine).
    if [ "${3:-}" = moon ] && ! wait_moon "$name" 60; then
        failed "no moon (moon $moon, sky $sky)"
    fi
    kill -TERM "$saver_pid"
    if ! wait_exit "$saver_pid" 20; then
        failed "SIGTERM did not end the saver"
        kill -KILL "$saver_pid" 2>/dev/null
        return
    fi
    [ "$exit_status" = 0 ] || failed "exit status $exit_status"
    if grep -qE 'Sanitizer|runtime error' "$WORK/saver.err"; then
        failed "sanitizer report"
        grep -E -A12 'Sanitizer|runtime error' "$WORK/saver.err" | head -n 30 >&2
    fi
}

while read -r name outcome; do
    [[ model_$name =~ $CASES ]] || continue
    dir=$(make_install "$name")
    ln -s "$data/map" "$dir/Lunmere/map"
    mv "$WORK/cases/$name/models" "$dir/Lunmere/models"
    run_case "model_$name" "$dir" moon
    note "model $name ($outcome) done"
done <"$WORK/cases.txt"

# Images: a directory and a cut-off file in place of a cloud layer, and a named pipe,
# which the engine would open and wait on for ever.
for image_case in directory truncated pipe; do
    [[ image_$image_case =~ $CASES ]] || continue
    dir=$(make_install "image_$image_case")
    cp -r "$data/map" "$dir/Lunmere/map"
    ln -s "$data/models" "$dir/Lunmere/models"
    rm "$dir/Lunmere/map/cloud1.png"
    if [ "$image_case" = directory ]; then
        mkdir "$dir/Lunmere/map/cloud1.png"
    elif [ "$image_case" = pipe ]; then
        mkfifo "$dir/Lunmere/map/cloud1.png"
    else
        head -c 300 "$data/map/cloud1.png" >"$dir/Lunmere/map/cloud1.png"
    fi
    run_case "image_$image_case" "$dir"
    note "image $image_case done"
done

# Crafted images (sizes that overflow the engine's arithmetic, a BMP under a .png name) in
# place of the moon and the sky box's sides: refused as missing files, the rest is drawn.
while read -r name; do
    [[ crafted_$name =~ $CASES ]] || continue
    dir=$(make_install "crafted_$name")
    cp -r "$data/map" "$dir/Lunmere/map"
    ln -s "$data/models" "$dir/Lunmere/models"
    cp "$WORK/images/$name.png" "$dir/Lunmere/map/moon1.png"
    cp "$WORK/images/$name.png" "$dir/Lunmere/map/left.png"
    run_case "crafted_$name" "$dir"
    note "crafted image $name done"
done <"$WORK/images.txt"

if [ ${#failures[@]} -gt 0 ]; then
    printf 'FAIL: %s\n' "${failures[@]}" >&2
    exit 1
fi
note "malformed data ok"
