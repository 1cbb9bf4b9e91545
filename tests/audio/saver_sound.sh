#!/usr/bin/env bash
# The built saver's sound, end to end under Xvfb, with OpenAL Soft writing to a wave file:
# it plays its music (the file fills with non-silent audio while it runs); without the
# music the first ambient effect is heard once its countdown has run out; with no sound
# device at all it still starts, renders and ends normally.
# WAVE_LEVEL measures the wave files; FIXED_MILLIS_LIBRARY fixes the clock's seed.
. "$(dirname "$0")/../e2e/lib.sh"

data=$(dirname "$SAVER")/Lunmere

# wave_config FILE : an OpenAL Soft configuration that writes 16-bit stereo to FILE
wave_config() {
    cat <<CONF
[general]
channels = stereo
frequency = 44100
sample-type = int16
[wave]
file = $1
CONF
}

# above LEVEL LIMIT : true when the decimal LEVEL is above LIMIT
above() { awk -v l="$1" -v m="$2" 'BEGIN { exit !(l + 0 > m + 0) }'; }

wave_bytes() { stat -c %s "$1" 2>/dev/null || echo 0; }

# The music: four seconds of the wave output, measured after the first second.
wave_config "$WORK/saver.wav" >"$WORK/alsoft.conf"
ALSOFT_DRIVERS=wave ALSOFT_CONF="$WORK/alsoft.conf" start_ready "Screen Saver" /s
for ((i = 0; i < 300; i++)); do
    [ "$(wave_bytes "$WORK/saver.wav")" -gt 700000 ] && break
    sleep 0.1
done
stop_saver "with sound"
level=$("$WAVE_LEVEL" "$WORK/saver.wav" 1 end) || fail "unreadable wave output"
note "music level in the wave output: $level"
above "$level" 0.005 || fail "the saver's sound output is silent (RMS $level)"

# An effect: an install without the music, so that anything heard is an effect. With the
# clock's milliseconds at 848 the first countdown is the shortest one, 500 frames; a small
# preview draws them quickly. The wave output stays silent until then.
mkdir -p "$WORK/effects/Lunmere/sound"
cp "$SAVER" "$WORK/effects/lunmere"
ln -s "$data/map" "$data/models" "$WORK/effects/Lunmere/"
ln -s "$data"/sound/fx*.ogg "$WORK/effects/Lunmere/sound/"
[ -e "$WORK/effects/Lunmere/sound/fx0.ogg" ] || fail "no effect files in $data/sound"
"$PARENT_WINDOW" 160 120 >"$WORK/parent.id" &
pids+=("$!")
for _ in $(seq 100); do [ -s "$WORK/parent.id" ] && break; sleep 0.1; done
[ -s "$WORK/parent.id" ] || fail "no parent window"
wave_config "$WORK/effect.wav" >"$WORK/alsoft-effect.conf"
# The preloaded clock is not instrumented: the sanitizer build must not insist on loading first.
SAVER=$WORK/effects/lunmere ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" LD_PRELOAD=$FIXED_MILLIS_LIBRARY LUNMERE_FIXED_MILLIS=848 \
    ALSOFT_DRIVERS=wave ALSOFT_CONF="$WORK/alsoft-effect.conf" \
    start_ready "Preview" /p "$(cat "$WORK/parent.id")"
onset=-1
for ((i = 0; i < 240; i++)); do
    onset=$("$WAVE_LEVEL" --onset "$WORK/effect.wav" 0.0002 2>/dev/null || echo -1)
    [ "$onset" != -1 ] && break
    kill -0 "$saver_pid" 2>/dev/null || fail "the preview ended before an effect"
    sleep 0.5
done
note "first effect heard at ${onset} s of the wave output"
[ "$onset" != -1 ] || fail "no effect heard in two minutes"
above "$onset" 0.5 || fail "an effect at once: the countdown was not waited for"
stop_saver "effect"

# With no sound device: the saver runs silently and renders as usual.
ALSOFT_DRIVERS=none start_ready "Screen Saver" /s
shot "$WORK/silent.png"
has_frame_rate_text "$WORK/silent.png" || fail "no frame-rate text without a sound device"
stop_saver "without a sound device"
note "saver sound ok"
