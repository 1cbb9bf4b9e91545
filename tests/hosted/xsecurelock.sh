#!/usr/bin/env bash
# xsecurelock with the installed saver_lunmere: one copy per monitor, each drawing into
# the window that xsecurelock names in XSCREENSAVER_WINDOW (a decimal id); they end
# within 1 s when the locker ends them. Unlocking needs a password (PAM), so the test ends
# the locker with SIGTERM, which ends its savers the same way.
. "$(dirname "$0")/lib.sh"
command -v xsecurelock >/dev/null || fail "xsecurelock is not installed (tools/setup.sh)"

stage_install
two_monitors
saver=$WORK/usr/libexec/xsecurelock/saver_lunmere
[ -x "$saver" ] || fail "no installed saver_lunmere"

# Started by hand without a host window, the saver script refuses.
env -u XSCREENSAVER_WINDOW "$saver" 2>"$WORK/refused.err"
status=$?
[ "$status" = 255 ] && [ "$(wc -l <"$WORK/refused.err")" = 1 ] ||
    fail "saver_lunmere without XSCREENSAVER_WINDOW: status $status, $(cat "$WORK/refused.err")"

XSECURELOCK_SAVER=$saver XSECURELOCK_NO_COMPOSITE=1 ALSOFT_DRIVERS=none \
    xsecurelock >"$WORK/xsecurelock.out" 2>"$WORK/xsecurelock.err" &
locker=$!
pids+=("$locker")
wait_both_pictures "$WORK/locked.png" ||
    fail "no picture on both monitors (text pixels $left | $right): $(tail -n 5 "$WORK/xsecurelock.err")"
check_scene "$WORK/locked.png"
mapfile -t copies < <(pgrep -f "^$WORK/usr/libexec/xsecurelock/../lunmere/lunmere -root")
[ "${#copies[@]}" = 2 ] || fail "${#copies[@]} copies of the saver run, not 2"
note "xsecurelock shows the scene on both monitors"

since=$(date +%s%N)
kill -TERM "$locker"
wait_gone 1000 "${copies[@]}" || fail "a copy still runs ${elapsed} ms after the locker ended"
if grep -qiE 'X Error|BadWindow|BadDrawable' "$WORK/xsecurelock.err"; then
    fail "X errors: $(cat "$WORK/xsecurelock.err")"
fi
note "the locker's end ended both copies in ${elapsed} ms"
