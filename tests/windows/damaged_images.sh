#!/usr/bin/env bash
# Crafted images under Wine: every image the guard refuses (made by make_crafted_images:
# sizes that overflow the engine's arithmetic, a BMP under a .png name) in place of the
# moon. Each is left out as a missing file is: /s presents frames of the rest, keeps
# running, and a key ends it with 0.
. "$(dirname "$0")/lib.sh"

MAKE_CRAFTED_IMAGES=${MAKE_CRAFTED_IMAGES:?path of make_crafted_images}
data=$(dirname "$SCR")/Lunmere
mkdir -p "$WORK/images"
"$MAKE_CRAFTED_IMAGES" "$WORK/images" >"$WORK/images.txt" || fail "could not make the crafted images"

while read -r name; do
    dir=$WORK/run/$name
    mkdir -p "$dir/Lunmere"
    cp "$SCR" "$dir/"
    cp -r "$data/map" "$data/models" "$dir/Lunmere/"
    cp "$WORK/images/$name.png" "$dir/Lunmere/map/moon1.png"
    start_saver "$dir/$(basename "$SCR")" /s
    wait_window "Screen Saver" 90 >/dev/null ||
        { tail -n 20 "$WORK/saver.err" >&2; fail "$name: no saver window"; }
    wait_frame || fail "$name: no frame presented (status ${exit_status:-none})"
    still_running "$saver_pid" 2 || fail "$name: ended by itself with status $exit_status"
    xdotool key a
    wait_exit "$saver_pid" 30 || fail "$name: a key did not end the saver"
    [ "$exit_status" = 0 ] || fail "$name: exit status $exit_status after a key"
    no_window "Screen Saver" || fail "$name: a saver window is left behind"
    note "$name left out, the rest drawn"
done <"$WORK/images.txt"
note "crafted images ok"
