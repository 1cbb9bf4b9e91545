# Helpers for the end-to-end tests: they run the built saver under the private X server
# that tests/with_xvfb.sh started, drive it with xdotool and look at it with screenshots.
set -u

SAVER=${SAVER:?path of the saver executable}
PARENT_WINDOW=${PARENT_WINDOW:-}
WORK=$(mktemp -d)
trap 'cleanup' EXIT
pids=()

cleanup() {
    for p in "${pids[@]:-}"; do [ -n "$p" ] && kill -KILL "$p" 2>/dev/null; done
    rm -rf "$WORK"
}

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

# start_saver ARGS... : runs the saver in the background; its pid in $saver_pid
start_saver() {
    "$SAVER" "$@" >"$WORK/saver.out" 2>"$WORK/saver.err" &
    saver_pid=$!
    pids+=("$saver_pid")
}

# wait_window NAME [SECONDS] : prints the id of the first window with that exact name
wait_window() {
    local name=$1 limit=${2:-30} i
    for ((i = 0; i < limit * 10; i++)); do
        local id
        id=$(xdotool search --name "^${name}\$" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.1
    done
    return 1
}

# no_window NAME : true when no window of that name exists
no_window() { [ -z "$(xdotool search --name "^$1\$" 2>/dev/null)" ]; }

# wait_exit PID [SECONDS] : waits for the process; its status in $exit_status.
# Returns 1 when it is still running after the time limit.
wait_exit() {
    local pid=$1 limit=${2:-20} i
    for ((i = 0; i < limit * 10; i++)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"; exit_status=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# still_running PID SECONDS : true when the process lives through the whole time
still_running() { ! wait_exit "$1" "$2"; }

# shot FILE [WINDOW] : screenshot of the whole screen or of one window
shot() { import -window "${2:-root}" "$1" 2>/dev/null; }

# lit_pixels FILE : pixels that are not black (grey level above 2%)
lit_pixels() {
    convert "$1" -alpha off -colorspace Gray -threshold 2% -format '%[fx:round(mean*w*h)]' info:
}

# wait_ready NAME [SECONDS] : waits until the window of that name is viewable and shows a
# first presented frame, and prints its id. The saver's windows start black, and every
# frame carries the white frame-rate text, so the first lit pixel marks the first frame.
wait_ready() {
    local name=$1 limit=${2:-60} id
    local deadline=$((SECONDS + limit))
    id=$(wait_window "$name" "$limit") || return 1
    while ((SECONDS < deadline)); do
        if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' &&
            shot "$WORK/ready.png" "$id" && [ "$(lit_pixels "$WORK/ready.png")" -gt 0 ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# start_ready NAME ARGS... : starts the saver with ARGS and waits until its window NAME
# shows frames; the window's id in $window_id. Fails (with the saver's last words) if not.
start_ready() {
    local name=$1; shift
    start_saver "$@"
    if ! window_id=$(wait_ready "$name" 60); then
        kill -0 "$saver_pid" 2>/dev/null || echo "the saver ended" >&2
        tail -n 20 "$WORK/saver.err" >&2
        fail "$* : no window \"$name\" showing frames"
    fi
}

# stop_saver [WHAT] : SIGTERM ends the running saver with status 0 and leaves no window
stop_saver() {
    local what=${1:-saver}
    kill -TERM "$saver_pid"
    wait_exit "$saver_pid" 20 || fail "$what: SIGTERM did not end it"
    [ "$exit_status" = 0 ] || fail "$what: exit status $exit_status after SIGTERM"
    no_window "Screen Saver" && no_window "Preview" || fail "$what: a window is left behind"
}

# shoot_saver PNG ARGS... : runs the saver full screen with ARGS (/s when none), takes a
# screenshot of the screen once frames are shown, and ends it with SIGTERM (status 0)
shoot_saver() {
    local png=$1; shift
    [ $# -gt 0 ] || set -- /s
    start_ready "Screen Saver" "$@"
    shot "$png" || fail "no screenshot"
    stop_saver "$SAVER $*"
}

# count_colour FILE GEOMETRY COLOUR [FUZZ%] : pixels of about that colour inside WxH+X+Y
count_colour() {
    convert "$1" -crop "$2" +repage -alpha off -fuzz "${4:-8}%" \
        -fill black +opaque "$3" -fill white -opaque "$3" \
        -format '%[fx:round(mean*w*h)]' info:
}

# has_frame_rate_text FILE : true when the top left of the screenshot shows white text on a
# darker picture (in an all-white picture no text can be seen, so that does not count)
has_frame_rate_text() {
    local white
    white=$(count_colour "$1" 300x45+0+0 white 10)
    [ "$white" -gt 30 ] && [ "$white" -lt 6750 ]
}

# mean_brightness FILE GEOMETRY : mean grey level 0..255 inside WxH+X+Y
mean_brightness() {
    convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:round(mean*255)]' info:
}
