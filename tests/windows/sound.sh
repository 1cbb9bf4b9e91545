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
    "$WAVE_LEVEL" --raw-stereo "$1" 48000 0.5 || echo "0 0"
}

# An effect at +X: louder on the right than on the left.
record "$WORK/effect.raw"
wine "$PROGRAMS/sound_probe.exe" "$(winepath -w "$data/fx0.ogg" 2>/dev/null)" 5 4 >"$WORK/probe.out" 2>&1
status=$?
[ "$status" = 0 ] || fail "sound_probe ended with $status: $(tr -d '\r' <"$WORK/probe.out")"
read -r left right < <(levels "$WORK/effect.raw")
note "effect at +X: left $left, right $right"
awk -v l="$left" -v r="$right" 'BEGIN { exit !(r > 0.002 && r > 3 * l) }' ||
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
awk -v l="$left" -v r="$right" 'BEGIN { exit !(l + r > 0.005) }' ||
    fail "the saver's music is not audible (left $left, right $right)"
note "sound ok"
