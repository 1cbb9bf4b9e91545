#!/usr/bin/env bash
# /p <HWND> into a window of another Windows program (the settings dialog's little
# monitor): the saver makes its "Preview" child filling that window and presents frames
# into it; input over it does not end it; it ends with 0 when its parent goes away, both
# when the host destroys its window and when the host's process is killed.
#
# Wine 8 does not show what another process draws into a child of a foreign window (the
# host's picture stays as it was, GDI text included), so the picture of the scene and of
# the label is checked on Linux (tests/e2e/preview.sh); here the frames are counted with
# Wine's own frame-rate trace of the saver's Direct3D presents.
. "$(dirname "$0")/lib.sh"

# start_host NAME : a host window that closes when $WORK/NAME appears; its process in
# $host_pid, its window in $parent
start_host() {
    rm -f "$WORK/$1" "$WORK/$1.out"
    wine "$PROGRAMS/preview_host.exe" "$(winepath -w "$WORK/$1" 2>/dev/null)" >"$WORK/$1.out" 2>"$WORK/$1.err" &
    host_pid=$!
    pids+=("$host_pid")
    for _ in $(seq 600); do [ -n "$(tr -dc 0-9 <"$WORK/$1.out")" ] && break; sleep 0.1; done
    parent=$(tr -dc 0-9 <"$WORK/$1.out")
    [ -n "$parent" ] || fail "no host window"
    wait_window "Preview host" 30 >/dev/null || fail "the host window is not on the screen"
}

# presents : how many frames the saver has presented so far
presents() { grep -c "fps:wined3d_cs_exec_present" "$WORK/saver.err" 2>/dev/null; }

# start_preview : the saver's preview in $parent, once it has presented a few frames
start_preview() {
    WINEDEBUG=fps start_saver "$SCR" /p "$parent"
    for _ in $(seq 1200); do
        [ "$(presents)" -ge 3 ] && return
        kill -0 "$saver_pid" 2>/dev/null || fail "the preview ended: $(grep -v '^ALSA' "$WORK/saver.err" | tail -n 5)"
        sleep 0.1
    done
    fail "the preview presents no frames"
}

start_host close
start_preview
child=$(wine "$PROGRAMS/probe.exe" child "$parent" 2>/dev/null | tr -d '\r')
[ "$child" = "WindowsScreenSaverClass|Preview|320x240|visible" ] ||
    fail "the host's child is not the saver's preview filling it: $child"

before=$(presents)
xdotool mousemove 100 100 sleep 0.3 mousemove 200 150 click 1 key a
still_running "$saver_pid" 3 || fail "the preview ended on input"
[ "$(presents)" -gt "$before" ] || fail "the preview stopped presenting"

touch "$WORK/close"
wait_exit "$saver_pid" 60 || fail "the preview outlived its parent"
[ "$exit_status" = 0 ] || fail "preview exit status $exit_status"
wait_exit "$host_pid" 30 || fail "the host did not end"

# The host's process killed: no window is destroyed in the usual way.
start_host killed
start_preview
kill -KILL "$host_pid"
wait_exit "$saver_pid" 60 || fail "the preview outlived its killed host"
[ "$exit_status" = 0 ] || fail "preview exit status $exit_status after its host was killed"
note "preview ok"
