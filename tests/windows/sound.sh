#!/usr/bin/env bash
# Sound through the XAudio2 back end under Wine, recorded by ALSA's file plugin (Wine
# plays through ALSA; an .asoundrc makes the default device write what it gets to a raw
# file, 48 kHz 16-bit stereo). An effect at +X is heard on the right; the saver plays its
# music.
. "$(dirname "$0")/lib.sh"

data=$(dirname "$SCR")/Lunmere/sound
[ -f "$data/fx0.ogg" ] || fail "no sound files in $data"
export HOME="$WORK/home"
mkdir -p "$HOME"
# Wine's PulseAudio driver is left out: there is no server here, ALSA is the route.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winepulse.drv=d"

# record FILE : points ALSA's default device at FILE
record() {
    rm -f "$1"
    cat >"$HOME/.asoundrc" <<CONF
pcm.!default { type plug; slave { pcm "recorder"; format S16_LE; rate 48000; channels 2 } }
pcm.recorder { type file; slave.pcm "null"; file "$1"; format "raw" }
CONF
}

# levels FILE : RMS of the left and of the right channel (0..1), first half second skipped
levels() {
    python3 - "$1" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()[48000 * 4 // 2:]
count = len(data) // 4
if count == 0:
    print("0 0"); sys.exit()
samples = struct.unpack("<%dh" % (count * 2), data[:count * 4])
left = math.sqrt(sum(s * s for s in samples[0::2]) / count) / 32768
right = math.sqrt(sum(s * s for s in samples[1::2]) / count) / 32768
print("%.5f %.5f" % (left, right))
PY
}

# An effect at +X: louder on the right than on the left.
record "$WORK/effect.raw"
wine "$PROGRAMS/sound_probe.exe" "$(winepath -w "$data/fx0.ogg" 2>/dev/null)" 5 4 >"$WORK/probe.out" 2>&1
status=$?
[ "$status" = 0 ] || fail "sound_probe ended with $status: $(tr -d '\r' <"$WORK/probe.out")"
read -r left right < <(levels "$WORK/effect.raw")
note "effect at +X: left $left, right $right"
python3 -c "import sys; l, r = $left, $right; sys.exit(0 if r > 0.002 and r > 3 * l else 1)" ||
    fail "the effect at +X is not on the right (left $left, right $right)"

# The saver's music.
record "$WORK/saver.raw"
start_saver "$SCR" /s
wait_window "Screen Saver" 90 >/dev/null || fail "no saver window"
wait_frame || fail "no frame presented"
for _ in $(seq 200); do
    [ "$(stat -c %s "$WORK/saver.raw" 2>/dev/null || echo 0)" -gt 1200000 ] && break
    sleep 0.1
done
xdotool key a
wait_exit "$saver_pid" 30 || fail "a key did not end the saver"
[ "$exit_status" = 0 ] || fail "exit status $exit_status with sound"
read -r left right < <(levels "$WORK/saver.raw")
note "saver: left $left, right $right"
python3 -c "import sys; sys.exit(0 if $left + $right > 0.005 else 1)" ||
    fail "the saver's music is not audible (left $left, right $right)"
note "sound ok"
