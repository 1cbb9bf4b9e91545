#!/usr/bin/env bash
# The built saver's sound, end to end under Xvfb: with OpenAL Soft writing to a wave file
# it plays its music (the file fills with non-silent audio while it runs); with no sound
# device at all it still starts, renders and ends normally.
. "$(dirname "$0")/../e2e/lib.sh"

# rms_of_wave FILE : RMS level (0..1) of a 16-bit wave file after its first second. The
# saver never closes its sound device, so the header's sizes may be unset: read leniently.
rms_of_wave() {
    python3 - "$1" <<'PY'
import struct, sys, math
data = open(sys.argv[1], "rb").read()
at, channels, rate, bits = 12, 2, 44100, 16
while at + 8 <= len(data):
    kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
    if kind == b"fmt ":
        channels, rate = struct.unpack("<HI", data[at + 10:at + 16])
        bits = struct.unpack("<H", data[at + 22:at + 24])[0]
    if kind == b"data":
        body = data[at + 8:]
        break
    at += 8 + size + (size & 1)
else:
    print(0); sys.exit()
assert bits == 16, bits
body = body[rate * channels * 2:]
count = len(body) // 2
samples = struct.unpack("<%dh" % count, body[:count * 2])
print(math.sqrt(sum(s * s for s in samples) / max(count, 1)) / 32768.0)
PY
}

# With the wave backend.
cat >"$WORK/alsoft.conf" <<CONF
[general]
channels = stereo
frequency = 44100
sample-type = int16
[wave]
file = $WORK/saver.wav
CONF
ALSOFT_DRIVERS=wave ALSOFT_CONF="$WORK/alsoft.conf" start_saver /s
wait_window "Screen Saver" 60 >/dev/null || fail "no saver window"
for ((i = 0; i < 300; i++)); do
    [ "$(stat -c %s "$WORK/saver.wav" 2>/dev/null || echo 0)" -gt 700000 ] && break
    sleep 0.1
done
kill -TERM "$saver_pid"
wait_exit "$saver_pid" 20 || fail "SIGTERM did not end the saver"
[ "$exit_status" = 0 ] || fail "exit status $exit_status with sound"
level=$(rms_of_wave "$WORK/saver.wav")
note "music level in the wave output: $level"
python3 -c "import sys; sys.exit(0 if float('$level') > 0.005 else 1)" ||
    fail "the saver's sound output is silent (RMS $level)"

# With no sound device: the saver runs silently and renders as usual.
ALSOFT_DRIVERS=none start_saver /s
id=$(wait_window "Screen Saver" 60) || fail "no saver window without a sound device"
sleep 3
kill -0 "$saver_pid" 2>/dev/null || fail "the saver ended without a sound device"
shot "$WORK/silent.png"
white=$(count_colour "$WORK/silent.png" 300x45+0+0 white 10)
[ "$white" -gt 30 ] || fail "no frame-rate text without a sound device ($white white pixels)"
kill -TERM "$saver_pid"
wait_exit "$saver_pid" 20 || fail "SIGTERM did not end the silent saver"
[ "$exit_status" = 0 ] || fail "exit status $exit_status without sound"
note "saver sound ok"
