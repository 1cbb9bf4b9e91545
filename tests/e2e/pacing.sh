#!/usr/bin/env bash
# Frames are paced to the refresh rate of the monitor the window is on, where presents do not
# wait for it (Xvfb): a monitor mode of 30 Hz holds a cheap preview to at most 30 frames a
# second. A paced full-screen saver (a 20 Hz mode) still ends at once on a key, with 0.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/frames.sh"
SCREEN_MODE=${SCREEN_MODE:?path of e2e_screen_mode}

light=$(light_saver "$WORK/light")
"$SCREEN_MODE" 1280 720 30 || fail "cannot set a 30 Hz mode"

"$PARENT_WINDOW" 152 112 >"$WORK/parent.id" &
pids+=("$!")
for _ in $(seq 100); do [ -s "$WORK/parent.id" ] && break; sleep 0.1; done
parent=$(cat "$WORK/parent.id")
[ -n "$parent" ] || fail "no parent window"
start_counted "$light" /p "$parent"
wait_frames 20 || fail "the preview presents no frames"
count=$(frames_during 3)
note "preview at 30 Hz: $count frames in 3 s"
[ "$count" -ge 10 ] || fail "the preview presents too few frames ($count in 3 s)"
[ "$count" -le 95 ] || fail "the preview is not held to the monitor's 30 Hz ($count in 3 s)"
kill -TERM "$saver_pid"
wait_exit "$saver_pid" 20 || fail "SIGTERM did not end the preview"
[ "$exit_status" = 0 ] || fail "preview exit status $exit_status"

# Full screen on a 20 Hz monitor: paced, and a key still ends it.
"$SCREEN_MODE" 640 480 20 || fail "cannot set a 20 Hz mode"
xdotool mousemove --sync 300 200
start_counted "$light" /s
wait_window "Screen Saver" 60 >/dev/null || fail "no saver window"
wait_frames 20 || fail "the saver presents no frames"
count=$(frames_during 2)
note "full screen at 20 Hz: $count frames in 2 s"
[ "$count" -le 44 ] || fail "the full-screen saver is not held to 20 Hz ($count in 2 s)"
xdotool key a || fail "xdotool key failed"
wait_exit "$saver_pid" 20 || fail "a key did not end the paced saver"
[ "$exit_status" = 0 ] || fail "exit status $exit_status after a key"
no_window "Screen Saver" || fail "a saver window is left behind"
note "pacing ok"
