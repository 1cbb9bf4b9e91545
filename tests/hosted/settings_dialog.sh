#!/usr/bin/env bash
# The real xscreensaver-settings dialog with Lunmere selected runs the installed hack for
# its preview pane ("lunmere --root --window-id 0x<pane>"): the scene shows inside the
# pane, and when the dialog goes the saver ends with 0 at once. The dialog needs no
# daemon for its preview (its "not running" question is left open). As root, the dialog
# runs as "nobody", as XScreenSaver would have it.
. "$(dirname "$0")/lib.sh"
command -v xscreensaver-settings >/dev/null || fail "xscreensaver is not installed (tools/setup.sh)"

stage_install
xscreensaver_home <<CONF
mode:		one
selected:	0
programs:	"Lunmere" $WORK/lunmere-hack --root \\n
CONF
# The wrapper records the arguments the dialog gives.
sed -i '2i echo "$@" >>"'"$RECORD"'/arguments"' "$WORK/lunmere-hack"

"${as_xscreensaver_user[@]}" xscreensaver-settings >"$WORK/settings.log" 2>&1 &
dialog=$!
pids+=("$dialog")

# The preview pane and the saver's window inside it.
for ((i = 0; i < 300; i++)); do
    pane=$(xdotool search --name '^XScreenSaver Settings Preview$' 2>/dev/null | head -n 1)
    [ -n "$pane" ] && [ -s "$RECORD/wrappers" ] && break
    sleep 0.1
done
[ -n "$pane" ] || fail "the dialog shows no preview pane: $(tail -n 5 "$WORK/settings.log")"
[ -s "$RECORD/wrappers" ] || fail "the dialog started no hack: $(tail -n 5 "$WORK/settings.log")"
copy=$(head -n 1 "$RECORD/wrappers")
want="--root --window-id $(printf '0x%X' "$pane")"
args=$(head -n 1 "$RECORD/arguments")
[ "${args,,}" = "${want,,}" ] || fail "the dialog ran the hack with '$args', expected '$want'"
id=$(wait_ready "Preview" 60) || fail "no picture in the preview pane: $(cat "$RECORD/saver.err")"
[ "$(xwininfo -id "$id" -children | awk '/Parent window id/ {print $4}')" = "$(printf '0x%x' "$pane")" ] ||
    fail "the saver's window is not inside the preview pane"
shot "$WORK/pane.png" "$pane"
geometry=$(identify -format '%wx%h' "$WORK/pane.png")
moon=$(convert "$WORK/pane.png" -alpha off -colorspace Gray -threshold 45% \
    -define connected-components:verbose=true -define connected-components:area-threshold=20 \
    -connected-components 8 null: | awk '$NF == "gray(255)" { if ($4 > best) best = $4 } END { print best + 0 }')
[ "$moon" -gt 100 ] || fail "no moon in the preview pane ($geometry, largest bright patch $moon pixels)"
note "the dialog's preview pane ($geometry) shows the scene: '$args'"

# The dialog goes: its pane goes with it, and the saver ends with 0.
kill -TERM "$dialog"
child=$(cat "$RECORD/$copy.child")
since=$(date +%s%N)
wait_gone 5000 "$child" || fail "the saver still runs ${elapsed} ms after the dialog ended"
for ((i = 0; i < 50; i++)); do [ -s "$RECORD/$copy.status" ] && break; sleep 0.1; done
[ "$(cat "$RECORD/$copy.status" 2>/dev/null)" = 0 ] ||
    fail "the preview ended with '$(cat "$RECORD/$copy.status" 2>/dev/null)': $(cat "$RECORD/saver.err")"
note "the preview ended with 0, ${elapsed} ms after the dialog"
