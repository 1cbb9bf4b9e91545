#!/usr/bin/env bash
# /p <HWND> into a window of another Windows program (the settings dialog's little
# monitor): the scene fills it and "Lunmere" is written in (100, 130, 255) centred above its
# bottom; input over it does not end it; it ends with 0 when its parent goes away.
. "$(dirname "$0")/lib.sh"

wine "$PROGRAMS/preview_host.exe" >"$WORK/host.out" 2>"$WORK/host.err" &
host_pid=$!
pids+=("$host_pid")
for _ in $(seq 600); do [ -n "$(tr -dc 0-9 <"$WORK/host.out")" ] && break; sleep 0.1; done
parent=$(tr -dc 0-9 <"$WORK/host.out")
[ -n "$parent" ] || fail "no host window"
host=$(wait_window "Preview host" 30) || fail "the host window is not on the screen"

start_saver "$SCR" /p "$parent"
for _ in $(seq 900); do
    # The host's grey goes once the scene covers it.
    shot "$WORK/p.png" "$host"
    grey=$(count_colour "$WORK/p.png" 320x240+0+0 "rgb(128,128,128)" 2)
    [ "$grey" -lt 50 ] && break
    kill -0 "$saver_pid" 2>/dev/null || fail "the preview ended: $(tail -n 5 "$WORK/saver.err")"
    sleep 0.1
done
sleep 2
shot "$WORK/p.png" "$host"
grey=$(count_colour "$WORK/p.png" 320x240+0+0 "rgb(128,128,128)" 2)
[ "$grey" -lt 50 ] || fail "the preview does not fill its parent ($grey grey pixels show)"
sky=$(mean_brightness "$WORK/p.png" 320x160+0+0 | cut -d. -f1)
[ "$sky" -gt 3 ] || fail "the preview is black (brightness $sky)"
label=$(count_colour "$WORK/p.png" 120x18+100+220 "rgb(100,130,255)" 6)
[ "$label" -gt 15 ] || fail "no label in (100,130,255) above the bottom ($label pixels)"
left=$(count_colour "$WORK/p.png" 60x18+100+220 "rgb(100,130,255)" 6)
right=$(count_colour "$WORK/p.png" 60x18+160+220 "rgb(100,130,255)" 6)
[ $((left * 3)) -gt "$right" ] && [ $((right * 3)) -gt "$left" ] || fail "label not centred ($left | $right)"

xdotool mousemove 100 100 sleep 0.3 mousemove 200 150 click 1 key a
still_running "$saver_pid" 2 || fail "the preview ended on input"

kill -KILL "$host_pid"
wait_exit "$saver_pid" 30 || fail "the preview outlived its parent"
[ "$exit_status" = 0 ] || fail "preview exit status $exit_status"
note "preview ok"
