# Helpers for the Windows tests: Lunmere.scr and the test programs run under Wine on the
# private X server that tests/with_xvfb.sh started. The end-to-end helpers do the rest.
SCR=${SCR:?path of Lunmere.scr}
PROGRAMS=${PROGRAMS:?folder of the Windows test programs}
if [ ! -f "$SCR" ]; then
    echo "no Windows build at $SCR (tools/build-windows.sh makes it): skipped"
    exit 77
fi
SAVER=wine
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

WINEPREFIX=$(bash "$(dirname "${BASH_SOURCE[0]}")/wine_prefix.sh") || fail "no Wine prefix"
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all}
# No desktop integration, no prompts for components the tests do not use.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="

# Every Wine process of this test ends with it (the wineserver takes the prefix's).
cleanup() {
    for p in "${pids[@]:-}"; do [ -n "$p" ] && kill -KILL "$p" 2>/dev/null; done
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    rm -rf "$WORK"
}

# The saver's command lines as a Windows user gives them: "Lunmere.scr /s".
run_scr() { wine "$SCR" "$@"; }

# wait_frame [SECONDS] : waits until the full-screen saver has presented a frame (its white
# frame-rate text shows at the top left). The window appears before the scene's start-up
# is done, and the saver takes the foreground, and so the keyboard, only after it.
wait_frame() {
    local limit=${1:-120} i
    for ((i = 0; i < limit * 2; i++)); do
        shot "$WORK/frame.png"
        [ "$(count_colour "$WORK/frame.png" 300x45+0+0 white 10)" -gt 30 ] && return 0
        kill -0 "$saver_pid" 2>/dev/null || return 1
        sleep 0.5
    done
    return 1
}

# check_sky PNG : the full-screen picture shows the moon above the centre and clouds
# across the sky.
check_sky() {
    local moon sky high low
    moon=$(mean_brightness "$1" 30x30+623+242 | cut -d. -f1)
    sky=$(mean_brightness "$1" 30x30+1000+100 | cut -d. -f1)
    [ $((moon - sky)) -gt 80 ] || fail "no moon above the centre (moon $moon, sky $sky)"
    read -r high low < <(convert "$1" -crop 1280x300+0+300 +repage -colorspace Gray \
        -scale '16x4!' -format '%[fx:round(maxima*255)] %[fx:round(minima*255)]' info:)
    [ $((high - low)) -gt 15 ] || fail "no clouds across the sky (blocks $low..$high)"
}
