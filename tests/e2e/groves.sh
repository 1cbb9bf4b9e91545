#!/usr/bin/env bash
# The groves are laid out anew from the clock's milliseconds on every start: two starts
# with the same millisecond field show the same forest, two with different ones do not.
# The millisecond field is chosen through a preloaded clock (FIXED_MILLIS_LIBRARY).
. "$(dirname "$0")/lib.sh"

# forest MILLIS FILE : the bottom band of a screenshot, where the trees stand below the
# clouds, in blocks of 8x8 pixels: the swaying leaves and the moment of the screenshot
# change single pixels, another layout moves whole trees.
forest() {
    LD_PRELOAD=$FIXED_MILLIS_LIBRARY LUNMERE_FIXED_MILLIS=$1 shoot_saver "$WORK/full.png"
    convert "$WORK/full.png" -crop 1280x130+0+590 +repage -scale 12.5% "$2"
}

# differing FILE FILE : blocks that differ clearly between the two bands (of 160x16)
differing() { compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

forest 100 "$WORK/a.png"
forest 100 "$WORK/b.png"
forest 637 "$WORK/c.png"
same=$(differing "$WORK/a.png" "$WORK/b.png")
other=$(differing "$WORK/a.png" "$WORK/c.png")
note "same seed: $same differing blocks; other seed: $other"
[ "$other" -gt 250 ] || fail "another seed left the forest as it was ($other blocks)"
[ $((same * 3)) -lt "$other" ] || fail "the same seed did not give the same forest ($same vs $other blocks)"
