#!/usr/bin/env bash
# The real XScreenSaver 6 runs the installed hack "lunmere -root" on each of two monitors:
# activation shows the night scene (moon, no frame-rate text, no label) on both, exactly one
# copy plays sound (OpenAL's wave output, one file per process), and deactivation ends
# both with 0 within 1 s of their SIGTERM. XScreenSaver refuses to run as root: as root
# the framework runs as "nobody".
. "$(dirname "$0")/lib.sh"
command -v xscreensaver >/dev/null || fail "xscreensaver is not installed (tools/setup.sh)"

stage_install
two_monitors

xscreensaver_home <<CONF
timeout:	1:00:00
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
mode:		one
selected:	0
programs:	"Lunmere" $WORK/lunmere-hack -root \\n
CONF

"${as_xscreensaver_user[@]}" xscreensaver --no-splash --verbose >"$WORK/xscreensaver.log" 2>&1 &
pids+=("$!")
for ((i = 0; i < 100; i++)); do
    "${as_xscreensaver_user[@]}" xscreensaver-command -time >/dev/null 2>&1 && break
    sleep 0.2
done
"${as_xscreensaver_user[@]}" xscreensaver-command -activate >/dev/null 2>&1 ||
    fail "xscreensaver does not answer: $(cat "$WORK/xscreensaver.log")"

# Both copies show their picture.
wait_both_pictures "$WORK/active.png" ||
    fail "no picture on both monitors (moon contrast $left | $right): $(tail -n 5 "$WORK/xscreensaver.log")"
check_scene "$WORK/active.png"
mapfile -t copies <"$home/wrappers"
[ "${#copies[@]}" = 2 ] || fail "XScreenSaver started ${#copies[@]} copies, not 2"
savers=()
for copy in "${copies[@]}"; do
    child=$(cat "$home/$copy.child")
    tr '\0' ' ' <"/proc/$child/cmdline" | grep -q -- '-root' || fail "copy $child does not run -root"
    savers+=("$child")
done
note "XScreenSaver shows the scene on both monitors"

# Sound: one wave file, from one of the two copies, with music in it; the other copy never
# opened a sound device.
for ((i = 0; i < 100; i++)); do
    size=$(stat -c %s "$home"/sound.*.wav 2>/dev/null | head -n 1)
    [ "${size:-0}" -gt 400000 ] && break
    sleep 0.2
done
files=("$home"/sound.*.wav)
[ "${#files[@]}" = 1 ] && [ -f "${files[0]}" ] || fail "sound files: ${files[*]} (expected exactly one)"
player=${files[0]##*/sound.}
player=${player%.wav}
[[ " ${copies[*]} " == *" $player "* ]] || fail "the sound comes from $player, not a running copy"
level=$("$WAVE_LEVEL" "${files[0]}" 1 end) || fail "unreadable wave output ${files[0]}"
awk -v l="$level" 'BEGIN { exit !(l > 0.005) }' || fail "the playing copy is silent (RMS $level)"
note "one copy of two plays sound (copy $player, RMS $level)"

# Deactivation: each copy ends with 0 within 1 s of its SIGTERM; the whole framework is
# gone soon after.
since=$(date +%s%N)
"${as_xscreensaver_user[@]}" xscreensaver-command -deactivate >/dev/null 2>&1
wait_gone 10000 "${savers[@]}" || fail "a copy still runs ${elapsed} ms after deactivation"
for copy in "${copies[@]}"; do check_ended "$copy"; done
if grep -qiE 'X Error|BadWindow|BadDrawable' "$home/saver.err"; then
    fail "X errors from the copies: $(cat "$home/saver.err")"
fi
note "deactivation ended both copies ${elapsed} ms after it was asked for"
