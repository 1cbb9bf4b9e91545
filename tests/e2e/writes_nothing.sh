#!/usr/bin/env bash
# A full-screen run writes nothing: the home directory, the temporary directory, the data
# directory and the directory of the program are as they were before it. The run has a
# desktop session's directories of its own (HOME, TMPDIR, XDG_RUNTIME_DIR), so that what a
# library would write there shows. The sound server's client library may make its "pulse"
# directory in the session's runtime directory, which is where such state belongs.
. "$(dirname "$0")/lib.sh"

data=$(dirname "$SAVER")/Lunmere
install=$WORK/install
mkdir -p "$install/Lunmere" "$WORK/home" "$WORK/tmp" "$WORK/run"
chmod 700 "$WORK/run"
cp "$SAVER" "$install/lunmere"
cp -r "$data/." "$install/Lunmere/"

# listing DIR : every entry under DIR with its type, size and modification time
listing() { (cd "$1" && find . -printf '%p %y %s %T@\n' | sort); }

listing "$install" >"$WORK/install-before"
listing "$WORK/home" >"$WORK/home-before"
listing "$WORK/tmp" >"$WORK/tmp-before"

HOME=$WORK/home TMPDIR=$WORK/tmp XDG_RUNTIME_DIR=$WORK/run SAVER=$install/lunmere \
    shoot_saver "$WORK/shot.png"

for dir in install home tmp; do
    path=$WORK/$dir
    [ "$dir" = install ] && path=$install
    listing "$path" >"$WORK/$dir-after"
    diff "$WORK/$dir-before" "$WORK/$dir-after" >&2 || fail "the run changed $dir ($path)"
done
extra=$(cd "$WORK/run" && find . -mindepth 1 ! -path ./pulse)
[ -z "$extra" ] || fail "the run wrote into the session's runtime directory: $extra"
note "nothing written"
