#!/usr/bin/env bash
# A preview draws only while it can be seen: with its host window unmapped it presents no
# frames and uses almost no CPU; mapped again, it draws again. While shown, a cheap preview
# presents at most at the refresh rate (60 Hz: Xvfb's monitor gives no timings), not as fast
# as the software renderer can.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/frames.sh"

"$PARENT_WINDOW" 152 112 >"$WORK/parent.id" &
pids+=("$!")
for _ in $(seq 100); do [ -s "$WORK/parent.id" ] && break; sleep 0.1; done
parent=$(cat "$WORK/parent.id")
[ -n "$parent" ] || fail "no parent window"

start_counted "$(light_saver "$WORK/light")" /p "$parent"
wait_frames 20 || fail "the preview presents no frames"

t0=$(cpu_ticks "$saver_pid")
shown=$(frames_during 2)
shown_ticks=$(( $(cpu_ticks "$saver_pid") - t0 ))
note "shown: $shown frames in 2 s, $shown_ticks CPU ticks"
[ "$shown" -ge 10 ] || fail "the shown preview presents too few frames ($shown in 2 s)"
[ "$shown" -le 130 ] || fail "the preview presents faster than the refresh rate ($shown in 2 s)"

xdotool windowunmap --sync "$parent" || fail "xdotool windowunmap failed"
t0=$(cpu_ticks "$saver_pid")
hidden=$(frames_during 2)
hidden_ticks=$(( $(cpu_ticks "$saver_pid") - t0 ))
note "hidden: $hidden frames in 2 s, $hidden_ticks CPU ticks"
[ "$hidden" -le 2 ] || fail "the hidden preview still presents ($hidden frames in 2 s)"
[ $((hidden_ticks * 3)) -le "$shown_ticks" ] || \
    fail "the hidden preview still uses CPU ($hidden_ticks ticks against $shown_ticks shown)"
kill -0 "$saver_pid" || fail "the preview ended when its host was hidden"

xdotool windowmap --sync "$parent" || fail "xdotool windowmap failed"
before=$(frames)
wait_frames $((before + 10) ) 20 || fail "the preview does not draw again once shown"

kill -TERM "$saver_pid"
wait_exit "$saver_pid" 20 || fail "SIGTERM did not end the preview"
[ "$exit_status" = 0 ] || fail "preview exit status $exit_status"
note "hidden preview ok"
