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

# wait_both_pictures PNG : waits until both monitors show the frame-rate text
wait_both_pictures() {
    local i
    for ((i = 0; i < 120; i++)); do
        shot "$1"
        left=$(count_colour "$1" 200x20+0+0 white 10)
        right=$(count_colour "$1" 200x20+640+0 white 10)
        [ "$left" -gt 30 ] && [ "$right" -gt 30 ] && return 0
        sleep 0.5
    done
    return 1
}

# check_scene PNG : on each monitor the moon above the middle and no label
check_scene() {
    local x moon sky label
    for x in 0 640; do
        moon=$(mean_brightness "$1" "30x30+$((x + 305))+242" | cut -d. -f1)
        sky=$(mean_brightness "$1" "30x30+$((x + 40))+120" | cut -d. -f1)
        [ $((moon - sky)) -gt 80 ] || fail "no moon on the monitor at x=$x (moon $moon, sky $sky)"
        label=$(count_colour "$1" "120x18+$((x + 260))+692" "rgb(100,130,255)" 6)
        [ "$label" -lt 5 ] || fail "a label on the monitor at x=$x ($label pixels)"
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
