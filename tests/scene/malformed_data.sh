#!/usr/bin/env bash
# Damaged data files through the built saver: every damaged or crafted tree model (made
# by make_malformed_models from the generated one), and two damaged images. For each the
# saver must show its window, keep drawing the rest of the scene (the moon above the
# centre), end with 0 on SIGTERM, and print no sanitizer report.
. "$(dirname "$0")/../e2e/lib.sh"

MAKE_MALFORMED_MODELS=${MAKE_MALFORMED_MODELS:?path of make_malformed_models}
MODEL_DIR=${MODEL_DIR:?directory of the generated tree model}
data=$(dirname "$SAVER")/Lunmere
[ -f "$MODEL_DIR/tree1.x" ] || fail "no tree model in $MODEL_DIR"

"$MAKE_MALFORMED_MODELS" "$MODEL_DIR" "$WORK/cases" >"$WORK/cases.txt" ||
    fail "could not make the damaged models"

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

# run_case NAME DIR : runs DIR/lunmere /s, checks the picture and the end; notes a failure
run_case() {
    local name=$1 dir=$2
    SAVER=$dir/lunmere start_saver /s
    if ! wait_window "Screen Saver" 60 >/dev/null; then
        failures+=("$name: no saver window within 60 s")
        kill -KILL "$saver_pid" 2>/dev/null
        wait "$saver_pid" 2>/dev/null
        return
    fi
    if ! still_running "$saver_pid" 2; then
        failures+=("$name: ended by itself with status $exit_status")
        return
    fi
    shot "$WORK/$name.png"
    kill -TERM "$saver_pid"
    if ! wait_exit "$saver_pid" 20; then
        failures+=("$name: SIGTERM did not end the saver")
        kill -KILL "$saver_pid" 2>/dev/null
        return
    fi
    [ "$exit_status" = 0 ] || failures+=("$name: exit status $exit_status")
    if grep -qE 'Sanitizer|runtime error' "$WORK/saver.err"; then
        failures+=("$name: sanitizer report")
        grep -E -A12 'Sanitizer|runtime error' "$WORK/saver.err" | head -n 30 >&2
    fi
    local moon sky
    moon=$(mean_brightness "$WORK/$name.png" 30x30+623+242)
    sky=$(mean_brightness "$WORK/$name.png" 30x30+1000+100)
    [ $((moon - sky)) -gt 80 ] || failures+=("$name: no moon (moon $moon, sky $sky)")
}

while read -r name outcome; do
    dir=$(make_install "$name")
    ln -s "$data/map" "$dir/Lunmere/map"
    mv "$WORK/cases/$name/models" "$dir/Lunmere/models"
    run_case "model_$name" "$dir"
    note "model $name ($outcome) done"
done <"$WORK/cases.txt"

# Images: the issue's battery found them safe; two of its cases stay as a check.
for image_case in directory truncated; do
    dir=$(make_install "image_$image_case")
    cp -r "$data/map" "$dir/Lunmere/map"
    ln -s "$data/models" "$dir/Lunmere/models"
    rm "$dir/Lunmere/map/cloud1.png"
    if [ "$image_case" = directory ]; then
        mkdir "$dir/Lunmere/map/cloud1.png"
    else
        head -c 300 "$data/map/cloud1.png" >"$dir/Lunmere/map/cloud1.png"
    fi
    run_case "image_$image_case" "$dir"
    note "image $image_case done"
done

if [ ${#failures[@]} -gt 0 ]; then
    printf 'FAIL: %s\n' "${failures[@]}" >&2
    exit 1
fi
note "malformed data ok"
