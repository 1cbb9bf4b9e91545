#!/usr/bin/env bash
# The full-screen saver on a Wayland compositor (COMPOSITOR: sway, mutter or kwin), through
# its XWayland, as on an X server: /s covers the output with the scene and stays; a key, a
# click and a movement of more than 4 pixels end it with 0; 3 pixels do not; SIGTERM ends
# it with 0.
#
# XWayland learns where the pointer is only when the compositor moves it over an X window,
# so each case first puts the pointer somewhere else than where the last case left it, and
# every movement starts with a 1-pixel step: the first position the saver sees, as when a
# hand starts to move the mouse. Movement counts from there.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/compositor.sh"

kind=${COMPOSITOR:?sway, mutter or kwin}
width=1024 height=768
wl_start "$kind" "${width}x${height}" || fail "$kind did not start"
note "$kind: XWayland on $DISPLAY"

# Alternates between two places far apart, so that a saver measuring from a stale position
# would see a jump.
place_index=0
place_pointer() {
    local x=$((200 + 400 * (place_index % 2))) y=300
    place_index=$((place_index + 1))
    case "$kind" in
    sway) wl_input place "$x" "$y" "$width" "$height" ;;
    # Mutter's remote pointer moves only relatively: into the top left corner, then on.
    mutter) wl_move -5000 -5000 && wl_move "$x" "$y" ;;
    kwin) xdotool mousemove --sync "$x" "$y" ;;
    esac
}

start_saver_ready() {
    place_pointer || fail "$1: could not place the pointer"
    start_ready "Screen Saver" /s
}

ends_with_zero() {
    wait_exit "$saver_pid" 20 || fail "$1: the saver did not end"
    [ "$exit_status" = 0 ] || fail "$1: exit status $exit_status"
    no_window "Screen Saver" || fail "$1: a window is left behind"
    note "$kind: $1 ok"
}

brightness() { mean_brightness "$@" | cut -d. -f1; }

# The scene over the whole output, for 5 seconds; then SIGTERM.
start_saver_ready "the scene"
read -r w h < <(xwininfo -id "$window_id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
[ "$w $h" = "$width $height" ] || fail "the saver window is ${w}x${h}, not the output's ${width}x${height}"
# The output itself where the compositor lets a client take it (grim on sway), else the window.
if [ "$kind" = sway ]; then wl_shot "$WORK/scene.png"; else wl_shot "$WORK/scene.png" "$window_id"; fi ||
    fail "no screenshot"
has_frame_rate_text "$WORK/scene.png" || fail "$kind: no frame-rate text at the top left"
moon=$(brightness "$WORK/scene.png" 30x30+495+258)
sky=$(brightness "$WORK/scene.png" 30x30+800+150)
[ $((moon - sky)) -gt 80 ] || fail "$kind: no moon above the centre (moon $moon, sky $sky)"
still_running "$saver_pid" 5 || fail "$kind: the saver ended by itself (status $exit_status)"
kill -TERM "$saver_pid"
ends_with_zero "the scene for 5 s, then SIGTERM"

start_saver_ready "key"
wl_key a || fail "key: the key could not be sent"
ends_with_zero "key"

# A compositor busy while the saver's window appears (stopped for half a second from then):
# it takes the window up only after the saver could have taken the keyboard, and keys must
# still reach the saver (Mutter hands its keyboard to an X window only when it sees the X
# focus arrive on one it follows).
place_pointer || fail "busy compositor: could not place the pointer"
compositor=$(wl_compositor_pid)
kill -STOP "$compositor"
start_saver /s
shown=$(wait_window "Screen Saver" 30)
sleep 0.5
kill -CONT "$compositor"
[ -n "$shown" ] || fail "busy compositor: no window"
window_id=$(wait_ready "Screen Saver" 60) || fail "busy compositor: no frames"
wl_key a || fail "busy compositor: the key could not be sent"
ends_with_zero "key after a busy start"

start_saver_ready "click"
wl_click left || fail "click: the click could not be sent"
ends_with_zero "click"

start_saver_ready "move of 5 pixels"
wl_move 1 0 && wl_move 5 0 || fail "move: the pointer could not be moved"
ends_with_zero "move of 5 pixels"

# 3 pixels stay; 2 more, 5 from the first position seen, end it.
start_saver_ready "move of 3 pixels"
wl_move 1 0 && wl_move 2 0 && wl_move 0 1 || fail "move: the pointer could not be moved"
still_running "$saver_pid" 3 || fail "$kind: a move of 3 pixels ended the saver"
wl_move 0 2 || fail "move: the pointer could not be moved"
ends_with_zero "move of 3 pixels stays, 2 more end it"
note "$kind: saver ok"
