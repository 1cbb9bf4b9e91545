# Helpers for the tests that count presented frames (sourced after lib.sh): the saver runs
# with the benchmark's swap counter preloaded, which keeps the number of presents in a file.
SWAP_COUNTER=${SWAP_COUNTER:?path of libswap_counter.so}

# light_saver DIR : the saver copied into DIR with an empty data directory (nothing to load:
# a cheap frame, far faster than any refresh rate under Xvfb); prints its path
light_saver() {
    mkdir -p "$1/Lunmere"
    cp "$SAVER" "$1/lunmere"
    echo "$1/lunmere"
}

# start_counted EXE ARGS... : starts EXE with the counter; pid in $saver_pid, log in $swap_log
start_counted() {
    local exe=$1; shift
    swap_log=$WORK/swap.$RANDOM.log
    LD_PRELOAD=$SWAP_COUNTER LUNMERE_SWAP_LOG=$swap_log \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0" \
        "$exe" "$@" >"$WORK/saver.out" 2>"$WORK/saver.err" &
    saver_pid=$!
    pids+=("$saver_pid")
}

# frames : presents so far
frames() {
    local n
    n=$(od -An -t u8 -N8 "$swap_log" 2>/dev/null | tr -d ' ')
    echo "${n:-0}"
}

# wait_frames COUNT [SECONDS] : waits until at least COUNT frames were presented
wait_frames() {
    local want=$1 limit=${2:-60} i
    for ((i = 0; i < limit * 10; i++)); do
        [ "$(frames)" -ge "$want" ] && return 0
        kill -0 "$saver_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# cpu_ticks PID : user + system clock ticks of the process so far
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# frames_during SECONDS : presents during that many seconds from now
frames_during() {
    local before after
    before=$(frames)
    sleep "$1"
    after=$(frames)
    echo $((after - before))
}
