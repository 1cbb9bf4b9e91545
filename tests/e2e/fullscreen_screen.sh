#!/usr/bin/env bash
# The full-screen saver stays on top and covers the screen: an override-redirect window
# mapped above it (a notification) is covered again; another program that keeps raising
# itself above the saver does not start a tight raise loop; when RandR grows the screen,
# the saver grows with it and draws over the whole of it (frame-rate text at the top left).
# Runs on a server whose screen can grow to 1600x1200.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/frames.sh"
SCREEN_MODE=${SCREEN_MODE:?path of e2e_screen_mode}
POPUP_WINDOW=${POPUP_WINDOW:?path of e2e_popup_window}

# stacked_above A B : true when window A lies above window B among the root's children
stacked_above() {
    local order
    # xwininfo lists the root's children from the top of the stack down.
    order=$(xwininfo -root -children | awk '/^ +0x/{print $1}')
    local a b
    a=$(printf '0x%x' "$1"); b=$(printf '0x%x' "$2")
    [ "$(echo "$order" | grep -n -x -m1 -e "$a" -e "$b" | cut -d: -f2)" = "$a" ]
}

# size_of ID : "WIDTHxHEIGHT+X+Y" of a window
size_of() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print w "x" h "+" x "+" y}'; }

"$SCREEN_MODE" 640 480 || fail "cannot make the screen 640x480"
xdotool mousemove --sync 300 200
start_counted "$(light_saver "$WORK/light")" /s
id=$(wait_window "Screen Saver" 60) || fail "no saver window"
wait_frames 5 || fail "the saver presents no frames"
[ "$(size_of "$id")" = "640x480+0+0" ] || fail "saver window is $(size_of "$id") on a 640x480 screen"

# A notification appears above the saver: the saver covers it again.
"$POPUP_WINDOW" 100 100 200 150 >"$WORK/popup.id" &
popup_pid=$!
pids+=("$popup_pid")
for _ in $(seq 100); do [ -s "$WORK/popup.id" ] && break; sleep 0.1; done
popup=$(head -n1 "$WORK/popup.id")
[ -n "$popup" ] || fail "no popup window"
covered=0
for _ in $(seq 50); do
    if stacked_above "$id" "$popup"; then covered=1; break; fi
    sleep 0.1
done
[ "$covered" = 1 ] || fail "the saver stays below the override-redirect window"
shot "$WORK/covered.png"
green=$(count_colour "$WORK/covered.png" 200x150+100+100 "rgb(0,255,0)" 5)
[ "$green" -lt 100 ] || fail "the popup still shows over the saver ($green green pixels)"
kill -0 "$saver_pid" || fail "the saver ended when the popup appeared"
kill -TERM "$popup_pid"

# A program that raises itself whenever it is covered: both keep going, but slowly.
"$POPUP_WINDOW" 300 300 50 50 fight >"$WORK/fight.out" &
fight_pid=$!
pids+=("$fight_pid")
for _ in $(seq 100); do [ -s "$WORK/fight.out" ] && break; sleep 0.1; done
[ -s "$WORK/fight.out" ] || fail "no fighting popup window"
t0=$(cpu_ticks "$saver_pid")
sleep 3
kill -TERM "$fight_pid"
wait "$fight_pid"
raises=$(awk '/^raises/{print $2}' "$WORK/fight.out")
note "a self-raising window raised itself $raises times in 3 s"
[ -n "$raises" ] && [ "$raises" -ge 2 ] || fail "the saver never covered the self-raising window ($raises)"
[ "$raises" -le 30 ] || fail "the saver fights another topmost window in a tight loop ($raises raises in 3 s)"
kill -0 "$saver_pid" || fail "the saver ended during the raise fight"

# The screen grows: the saver covers the new screen and draws over all of it.
"$SCREEN_MODE" 1024 768 || fail "cannot make the screen 1024x768"
grown=0
for _ in $(seq 100); do
    if [ "$(size_of "$id")" = "1024x768+0+0" ]; then grown=1; break; fi
    sleep 0.1
done
[ "$grown" = 1 ] || fail "saver window is $(size_of "$id") after the screen grew to 1024x768"
before=$(frames)
wait_frames $((before + 5)) 20 || fail "no frames after the screen grew"
shot "$WORK/grown.png"
white=$(count_colour "$WORK/grown.png" 300x45+0+0 white 10)
[ "$white" -gt 30 ] || fail "no frame-rate text at the top left of the grown screen ($white white pixels)"
dark=$(count_colour "$WORK/grown.png" 300x200+700+550 black 3)
[ "$dark" -gt 55000 ] || fail "the grown screen's far corner is not covered ($dark dark pixels)"

xdotool key a || fail "xdotool key failed"
wait_exit "$saver_pid" 20 || fail "a key did not end the saver"
[ "$exit_status" = 0 ] || fail "exit status $exit_status after a key"
note "full screen on top and on the whole screen ok"
