#!/usr/bin/env bash
# The groves are laid out anew from the clock's milliseconds on every start: two starts
# with the same millisecond field show the same forest, two with different ones do not.
# The millisecond field is chosen through a preloaded clock (FIXED_MILLIS_LIBRARY).
. "$(dirname "$0")/lib.sh"

# forest MILLIS FILE : screenshot of the bottom band, where the trees stand
forest() {
    LD_PRELOAD=$FIXED_MILLIS_LIBRARY LUNMERE_FIXED_MILLIS=$1 shoot_saver "$WORK/full.png"
    convert "$WORK/full.png" -crop 1280x200+0+520 +repage "$2"
}

# differing FILE FILE : pixels that differ clearly between the two bands
differing() { compare -metric AE -fuzz 6% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

forest 100 "$WORK/a.png"
forest 100 "$WORK/b.png"
forest 637 "$WORK/c.png"
same=$(differing "$WORK/a.png" "$WORK/b.png")
other=$(differing "$WORK/a.png" "$WORK/c.png")
note "same seed: $same differing pixels; other seed: $other"
[ "$other" -gt 3000 ] || fail "another seed left the forest as it was ($other pixels)"
[ $((same * 3)) -lt "$other" ] || fail "the same seed did not give the same forest ($same vs $other)"
