#!/usr/bin/env bash
# Sound through the XAudio2 back end under Wine, recorded by ALSA's file plugin (Wine
# plays through ALSA; an .asoundrc makes the default device write what it gets to a raw
# file, 48 kHz 16-bit stereo). Effects around the listener sound as through OpenAL Soft
# on Linux; the saver plays its music.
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

# An effect at four places around the listener (ahead, right, left, behind, two units
# away), played once through the XAudio2 back end under Wine and through OpenAL Soft on
# Linux (its wave output): each channel's level within 1 dB of OpenAL Soft's. The levels
# are taken over the same five seconds from the start of each recording, which hold the
# whole effect whatever the start-up delay. A channel OpenAL Soft leaves silent (the far
# side) stays below 2 % of the near one.
SOUND_PROBE_LINUX=${SOUND_PROBE_LINUX:?the sound probe built for Linux}
cat >"$WORK/alsoft.conf" <<CONF
[general]
channels = stereo
frequency = 48000
sample-type = int16
[wave]
file = $WORK/openal.wav
CONF

# effect_levels FILE : left and right RMS over the first five seconds (the wave file's
# header, under 50 ms, skipped)
effect_levels() { "$WAVE_LEVEL" --raw-stereo "$1" 48000 0.05 5 || echo "0 0"; }

# compare WHERE L1 R1 L2 R2 : the levels of OpenAL Soft (1) and of XAudio2 (2)
compare() {
    awk -v where="$1" -v l1="$2" -v r1="$3" -v l2="$4" -v r2="$5" 'function db(a, b) {
            d = 20 * log(a / b) / log(10); return d < 0 ? -d : d }
        function check(name, a, near_a, b, near_b) {
            if (a < 0.02 * near_a) {
                if (b >= 0.02 * near_b) { print where ": " name " should be silent"; bad = 1 }
            } else if (b <= 0 || db(a, b) > 1) { print where ": " name " differs by more than 1 dB"; bad = 1 }
        }
        BEGIN { n1 = l1 > r1 ? l1 : r1; n2 = l2 > r2 ? l2 : r2
                if (n1 < 0.002 || n2 < 0.002) { print where ": no sound"; exit 1 }
                check("left", l1, n1, l2, n2); check("right", r1, n1, r2, n2); exit bad }'
}

# place | X | Z
places=("ahead|0|2" "right|2|0" "left|-2|0" "behind|0|-2")
for row in "${places[@]}"; do
    IFS='|' read -r where x z <<<"$row"
    rm -f "$WORK/openal.wav"
    ALSOFT_DRIVERS=wave ALSOFT_CONF="$WORK/alsoft.conf" "$SOUND_PROBE_LINUX" "$data/fx0.ogg" "$x" "$z" 4 >/dev/null ||
        fail "the Linux sound probe failed at $where"
    read -r l1 r1 < <(effect_levels "$WORK/openal.wav")
    record "$WORK/effect.raw"
    wine "$PROGRAMS/sound_probe.exe" "$(winepath -w "$data/fx0.ogg" 2>/dev/null)" "$x" "$z" 5 >"$WORK/probe.out" 2>&1
    status=$?
    [ "$status" = 0 ] || fail "sound_probe ended with $status: $(tr -d '\r' <"$WORK/probe.out")"
    read -r l2 r2 < <(effect_levels "$WORK/effect.raw")
    note "effect $where: OpenAL Soft $l1 $r1, XAudio2 $l2 $r2"
    compare "$where" "$l1" "$r1" "$l2" "$r2" || fail "the effect $where does not sound as on Linux"
done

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
