#!/usr/bin/env bash
# lunmere-idle on a headless Wayland compositor (COMPOSITOR: sway, mutter or kwin) with
# XWayland: it takes the idle time the compositor offers, starts the real saver after 3 s
# without input and again after input ended it, and holds back while an application
# inhibits idle (a Wayland idle inhibitor on a shown window; on mutter, which offers none,
# the session manager's idle inhibition), arming again once the inhibitor goes.
. "$(dirname "$0")/lib.sh"
. "${WL_HARNESS:?path of tests/wayland/compositor.sh}"
INHIBITOR=${INHIBITOR:?path of idle_inhibitor}
SESSION_MANAGER=${SESSION_MANAGER:?path of idle_session_manager}

case "${COMPOSITOR:?sway, mutter or kwin}" in
sway) source_name=org_kde_kwin_idle ;;
mutter) source_name=org.gnome.Mutter.IdleMonitor ;;
kwin) source_name=ext-idle-notify-v1 ;;
*) fail "unknown compositor $COMPOSITOR" ;;
esac
wl_start "$COMPOSITOR" || fail "$COMPOSITOR did not start"
note "$COMPOSITOR runs (WAYLAND_DISPLAY=$WAYLAND_DISPLAY, DISPLAY=$DISPLAY)"

wait_gone_pid() { for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done; return 1; }

# ---- the real saver, after the timeout and again after input ended it

# The compositor's input device for the test takes a moment to join its seat, and the
# first events sent through it may be lost: the pointer is moved well before the launcher
# arms (so this input counts for nothing), into the top left corner and out again.
wl_move -5000 -5000 && wl_move 200 300 || fail "the pointer could not be moved"

t0=$(now_ns)
start_launcher --timeout 3
wait_window "Screen Saver" 60 >/dev/null || fail "no saver within 60 s: $(cat "$WORK/launcher.err")"
shown=$(now_ns)
# Input counts once the saver shows frames (it has its grabs by then).
wait_ready "Screen Saver" 60 >/dev/null || fail "the saver shows no frames"
grep -q "idle time from $source_name;" "$WORK/launcher.err" ||
    fail "not the idle time of $source_name: $(cat "$WORK/launcher.err")"
check_delay "$t0" "$shown" 2800 30000 "idle from $source_name: the saver showed"
saver=$(pgrep -P "$launcher_pid" -x lunmere) || fail "the saver is not the launcher's child"

t1=$(now_ns)
# The saver measures movement from the first pointer position it sees.
wl_move 1 0 && wl_move 60 0 || fail "no pointer motion sent"
wait_gone_pid "$saver" || fail "a pointer motion did not end the saver"
wait_window "Screen Saver" 60 >/dev/null || fail "no saver after the next idle time"
check_delay "$t1" "$(now_ns)" 2800 30000 "after input ended it, the saver showed again"
saver=$(pgrep -P "$launcher_pid" -x lunmere) || fail "the second saver is not the launcher's child"
stop_launcher
wait_gone_pid "$saver" || fail "the saver still runs after the launcher ended"
note "SIGTERM ended the launcher and the saver"

# ---- an inhibitor holds the saver back; once it goes, a whole timeout later it starts

if [ "$COMPOSITOR" = mutter ]; then
    touch "$WORK/inhibited"
    coproc INHIBIT { exec "$SESSION_MANAGER" "$WORK/inhibited"; }
    what="the session manager's idle inhibition"
else
    coproc INHIBIT { exec "$INHIBITOR"; }
    what="an idle inhibitor on a shown window"
fi
inhibit_pid=$INHIBIT_PID
pids+=("$inhibit_pid")
read -r -t 20 line <&"${INHIBIT[0]}"
[ "${line:-}" = inhibiting ] || [ "${line:-}" = ready ] || fail "$what did not start (${line:-no answer})"

start_launcher --timeout 3 -- "$STAND_IN"
sleep 7
[ "$(starts)" = 0 ] || fail "the saver started under $what"
note "no saver for 7 s under $what"
t2=$(now_ns)
if [ "$COMPOSITOR" = mutter ]; then
    rm "$WORK/inhibited"
else
    end_pid "$inhibit_pid"
fi
wait_start 1 || fail "no saver after $what ended"
# mutter: the launcher asks the session manager again every 2 s
check_delay "$t2" "$started_ns" 2800 7000 "after $what ended, the saver started"

# The saver ends without input: the next one comes a whole timeout later.
t3=$(now_ns)
end_pid "$started_pid"
wait_start 2 || fail "no saver after the first one ended"
check_delay "$t3" "$started_ns" 2800 6000 "after the saver ended, the next one started"
stop_launcher
