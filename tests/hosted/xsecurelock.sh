#!/usr/bin/env bash
# xsecurelock with the installed saver_lunmere: one copy per monitor, each drawing into
# the window that xsecurelock names in XSCREENSAVER_WINDOW (a decimal id); each ends with
# 0 within 1 s of the SIGTERM that the locker sends its savers. Unlocking needs a password
# (PAM), so the test ends the locker itself with SIGTERM, which ends its savers the same way.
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

RECORD=$WORK
make_wrapper "$WORK/saver-wrapper" "$saver"
XSECURELOCK_SAVER=$WORK/saver-wrapper XSECURELOCK_NO_COMPOSITE=1 \
    xsecurelock >"$WORK/xsecurelock.out" 2>"$WORK/xsecurelock.err" &
locker=$!
pids+=("$locker")
wait_both_pictures "$WORK/locked.png" ||
    fail "no picture on both monitors (moon contrast $left | $right): $(tail -n 5 "$WORK/xsecurelock.err")"
check_scene "$WORK/locked.png"
mapfile -t copies <"$WORK/wrappers"
[ "${#copies[@]}" = 2 ] || fail "${#copies[@]} copies of the saver run, not 2"
savers=()
for copy in "${copies[@]}"; do savers+=("$(cat "$WORK/$copy.child")"); done
note "xsecurelock shows the scene on both monitors"

since=$(date +%s%N)
kill -TERM "$locker"
wait_gone 10000 "${savers[@]}" || fail "a copy still runs ${elapsed} ms after the locker ended"
for copy in "${copies[@]}"; do check_ended "$copy"; done
if grep -qiE 'X Error|BadWindow|BadDrawable' "$WORK/saver.err"; then
    fail "X errors: $(cat "$WORK/saver.err")"
fi
note "the locker's end ended both copies ${elapsed} ms after it was asked for"
