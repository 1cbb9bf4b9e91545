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

# count_colour FILE GEOMETRY COLOUR [FUZZ%] : pixels of about that colour inside WxH+X+Y
count_colour() {
    convert "$1" -crop "$2" +repage -alpha off -fuzz "${4:-8}%" \
        -fill black +opaque "$3" -fill white -opaque "$3" \
        -format '%[fx:round(mean*w*h)]' info:
}

# mean_brightness FILE GEOMETRY : mean grey level 0..255 inside WxH+X+Y
mean_brightness() {
    convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:round(mean*255)]' info:
}
