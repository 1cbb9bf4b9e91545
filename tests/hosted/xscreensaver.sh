#!/usr/bin/env bash
# The real XScreenSaver 6 runs "lunmere -root" on each of two monitors: activation shows
# the night scene (moon, frame-rate text, no label) on both, exactly one copy plays sound
# (OpenAL's wave output, one file per process), and deactivation ends both within 1 s.
# XScreenSaver refuses to run as root: as root the framework runs as "nobody".
. "$(dirname "$0")/lib.sh"
command -v xscreensaver >/dev/null || fail "xscreensaver is not installed (tools/setup.sh)"

stage_install
two_monitors

as_user=()
if [ "$(id -u)" = 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
home=$WORK/home
mkdir -p "$home"
chmod 755 "$WORK"

# The installed hack as XScreenSaver starts it, with a sound output of its own per process: the
# wrapper keeps its pid when it becomes the saver, so sound.<pid>.wav names the copy.
cat >"$WORK/lunmere-hack" <<HACK
#!/bin/sh
echo \$\$ >>"$home/hacks"
printf '[general]\nchannels = stereo\nfrequency = 44100\nsample-type = int16\n[wave]\nfile = %s\n' \
    "$home/sound.\$\$.wav" >"$home/alsoft.\$\$.conf"
ALSOFT_DRIVERS=wave ALSOFT_CONF="$home/alsoft.\$\$.conf" exec "$WORK/usr/libexec/xscreensaver/lunmere" "\$@" 2>>"$home/saver.err"
HACK
chmod 755 "$WORK/lunmere-hack"
cat >"$home/.xscreensaver" <<CONF
timeout:	1:00:00
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
mode:		one
selected:	0
programs:	"Lunmere" $WORK/lunmere-hack -root \n
CONF
chown -R nobody:nogroup "$home" 2>/dev/null || true

xs() { "${as_user[@]}" env HOME="$home" DISPLAY="$DISPLAY" "$@"; }
xs xscreensaver --no-splash --verbose >"$WORK/xscreensaver.log" 2>&1 &
pids+=("$!")
for ((i = 0; i < 100; i++)); do
    xs xscreensaver-command -time >/dev/null 2>&1 && break
    sleep 0.2
done
xs xscreensaver-command -activate >/dev/null 2>&1 || fail "xscreensaver does not answer: $(cat "$WORK/xscreensaver.log")"

# Both copies show their picture (the frame-rate text at the top left of each monitor).
wait_both_pictures "$WORK/active.png" ||
    fail "no picture on both monitors (text pixels $left | $right): $(tail -n 5 "$WORK/xscreensaver.log")"
mapfile -t hacks <"$home/hacks"
[ "${#hacks[@]}" = 2 ] || fail "XScreenSaver started ${#hacks[@]} copies, not 2"
for pid in "${hacks[@]}"; do
    grep -q -- '-root' "/proc/$pid/cmdline" 2>/dev/null || fail "copy $pid is not running -root"
done

check_scene "$WORK/active.png"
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
[[ " ${hacks[*]} " == *" $player "* ]] || fail "the sound comes from $player, not a running copy"
level=$(python3 - "${files[0]}" <<'PY'
import sys, struct, math
data = open(sys.argv[1], "rb").read()[44 + 44100 * 4:]
n = len(data) // 2
s = struct.unpack("<%dh" % n, data[:n * 2])
print(math.sqrt(sum(v * v for v in s) / max(n, 1)) / 32768.0)
PY
)
python3 -c "import sys; sys.exit(0 if float('$level') > 0.005 else 1)" || fail "the playing copy is silent (RMS $level)"
note "one copy of two plays sound (pid $player, RMS $level)"

# Deactivation ends both copies within 1 s.
since=$(date +%s%N)
xs xscreensaver-command -deactivate >/dev/null 2>&1
wait_gone 1000 "${hacks[@]}" || fail "a copy still runs ${elapsed} ms after deactivation"
if grep -qiE 'X Error|BadWindow|BadDrawable' "$home/saver.err"; then
    fail "X errors from the copies: $(cat "$home/saver.err")"
fi
note "deactivation ended both copies in ${elapsed} ms"
