# Helpers of the hosted-mode tests, on top of the end-to-end ones.
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

# stage_install : installs the build into $WORK/usr as the package lays it out
stage_install() {
    cmake --install "${BUILD_DIR:?build directory}" --prefix "$WORK/usr" >"$WORK/install.log" 2>&1 ||
        fail "cmake --install failed: $(tail -n 5 "$WORK/install.log")"
}

# two_monitors : two monitors of 640x720 side by side on the one screen
two_monitors() {
    xrandr --setmonitor left 640/169x720/190+0+0 screen >/dev/null
    xrandr --setmonitor right 640/169x720/190+640+0 none >/dev/null
    [ "$(xrandr --listmonitors | head -n 1)" = "Monitors: 2" ] ||
        fail "no two monitors: $(xrandr --listmonitors)"
}

# moon_contrast PNG X : how much brighter the moon's place above the middle of the
# monitor at X is than the sky beside it
moon_contrast() {
    local moon sky
    moon=$(mean_brightness "$1" "30x30+$(($2 + 305))+242" | cut -d. -f1)
    sky=$(mean_brightness "$1" "30x30+$(($2 + 40))+120" | cut -d. -f1)
    echo $((moon - sky))
}

# wait_both_pictures PNG : waits until both monitors show the moon
wait_both_pictures() {
    local i
    for ((i = 0; i < 120; i++)); do
        shot "$1"
        left=$(moon_contrast "$1" 0)
        right=$(moon_contrast "$1" 640)
        [ "$left" -gt 80 ] && [ "$right" -gt 80 ] && return 0
        sleep 0.5
    done
    return 1
}

# check_scene PNG : on each monitor the moon above the middle, and neither a label nor
# the frame-rate text (a framework's hack shows it only when asked)
check_scene() {
    local x contrast label text
    for x in 0 640; do
        contrast=$(moon_contrast "$1" "$x")
        [ "$contrast" -gt 80 ] || fail "no moon on the monitor at x=$x (contrast $contrast)"
        label=$(count_colour "$1" "120x18+$((x + 260))+692" "rgb(100,130,255)" 6)
        [ "$label" -lt 5 ] || fail "a label on the monitor at x=$x ($label pixels)"
        text=$(count_colour "$1" "200x20+$x+0" white 10)
        [ "$text" -lt 10 ] || fail "frame-rate text on the monitor at x=$x ($text pixels)"
    done
}

# wait_gone MS PID... : true when every process has ended within MS milliseconds of
# $since (date +%s%N, set by the caller before it asked them to end); the time in $elapsed
wait_gone() {
    local limit=$1 start=${since:?} alive pid
    shift
    while :; do
        alive=0
        for pid in "$@"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        elapsed=$((($(date +%s%N) - start) / 1000000))
        [ "$alive" = 0 ] && return 0
        [ "$elapsed" -gt "$limit" ] && return 1
        sleep 0.02
    done
}

# make_wrapper FILE COMMAND : writes a saver program FILE for a framework to start. It
# runs COMMAND with the framework's arguments as its child, with an OpenAL wave output of
# its own ($RECORD/sound.<pid>.wav, <pid> being the wrapper's), passes SIGTERM on and
# records when the signal came, when the child ended and its exit status
# ($RECORD/<pid>.term, .end, .status), so that the saver's own time to end can be told
# apart from the framework's time to ask it.
make_wrapper() {
    cat >"$1" <<WRAP
#!/bin/bash
me=\$\$
echo \$me >>"$RECORD/wrappers"
printf '[general]\\nchannels = stereo\\nfrequency = 44100\\nsample-type = int16\\n[wave]\\nfile = %s\\n' \\
    "$RECORD/sound.\$me.wav" >"$RECORD/alsoft.\$me.conf"
trap 'date +%s%N >"$RECORD/\$me.term"; kill -TERM \$child 2>/dev/null' TERM
ALSOFT_DRIVERS=wave ALSOFT_CONF="$RECORD/alsoft.\$me.conf" $2 "\$@" 2>>"$RECORD/saver.err" &
child=\$!
echo \$child >"$RECORD/\$me.child"
wait \$child
status=\$?
while kill -0 \$child 2>/dev/null; do wait \$child; status=\$?; done
date +%s%N >"$RECORD/\$me.end"
echo \$status >"$RECORD/\$me.status"
WRAP
    chmod 755 "$1"
}

# xscreensaver_home < SETTINGS : a home folder ($home, also $RECORD) for XScreenSaver's
# programs with SETTINGS as its .xscreensaver, and the hack wrapper $WORK/lunmere-hack that
# the settings name. XScreenSaver refuses to run as root: then the home belongs to "nobody".
# "${as_xscreensaver_user[@]}" COMMAND runs COMMAND as that user, with that home (as the
# command's own process, so that its pid is the command's).
xscreensaver_home() {
    local as_user=()
    if [ "$(id -u)" = 0 ]; then
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    chmod 755 "$WORK"
    home=$WORK/home
    RECORD=$home
    mkdir -p "$home"
    make_wrapper "$WORK/lunmere-hack" "$WORK/usr/libexec/xscreensaver/lunmere"
    cat >"$home/.xscreensaver"
    chown -R nobody:nogroup "$home" 2>/dev/null || true
    as_xscreensaver_user=("${as_user[@]}" env HOME="$home" DISPLAY="$DISPLAY")
}

# check_ended WRAPPER_PID : the child ended with 0, within END_LIMIT_MS (1 s) of SIGTERM
check_ended() {
    local me=$1 term end status
    for ((i = 0; i < 100; i++)); do [ -s "$RECORD/$me.status" ] && break; sleep 0.1; done
    status=$(cat "$RECORD/$me.status" 2>/dev/null)
    [ "$status" = 0 ] || fail "copy $me ended with status '${status}': $(cat "$RECORD/saver.err")"
    term=$(cat "$RECORD/$me.term" 2>/dev/null)
    end=$(cat "$RECORD/$me.end")
    [ -n "$term" ] || { note "copy $me ended before its SIGTERM came (its host window went)"; return 0; }
    ended_in=$(((end - term) / 1000000))
    [ "$ended_in" -le "${END_LIMIT_MS:-1000}" ] || fail "copy $me took ${ended_in} ms to end after SIGTERM"
    note "copy $me ended with 0, ${ended_in} ms after SIGTERM"
}
