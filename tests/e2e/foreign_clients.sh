#!/usr/bin/env bash
# What other X clients can do to the saver. Every message an unrelated client forges in the
# saver's own cross-process format (a timer naming an address to call, creation, destruction,
# quit, close, input, ...), a window manager's close request and a forged DestroyNotify leave
# the full-screen saver running and unchanged (its window, its threads, about its memory); a
# key still ends it with 0 and a second /s still brings it forward. What the saver itself
# sends across still arrives: a preview forwards help requests to its host. A preview host
# that cannot hold the preview (an input-only window) ends it with 1 and one line saying why.
. "$(dirname "$0")/lib.sh"

CLIENT=${FOREIGN_CLIENT:?path of e2e_foreign_client}

# status_field PID FIELD : a number from /proc/PID/status (Threads, VmRSS in kB)
status_field() { awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status"; }

# settle PID WINDOW TITLE : returns once the saver has handled the events sent to it before
# and the messages they queued: it puts its own title back after another client changed it,
# twice (the second change is read only after what the first read was dispatched).
settle() {
    local pid=$1 window=$2 title=$3 round i
    for round in 1 2; do
        xdotool set_window --name "changed by another client" "$window" 2>/dev/null || return 1
        for ((i = 0; ; i++)); do
            kill -0 "$pid" 2>/dev/null && [ "$i" -lt 300 ] || return 1
            [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$title" ] && break
            sleep 0.05
        done
    done
}

# forge WINDOW HOW ARGS... : HOW is post or sent (the saver's message format), delete (a
# window manager's close request) or destroy-notify
forge() {
    local window=$1 how=$2; shift 2
    case $how in
    post) "$CLIENT" post "$window" "$@" ;;
    sent) "$CLIENT" post "$window" "$@" sent ;;
    *) "$CLIENT" "$how" "$window" ;;
    esac || fail "the foreign client could not send $how to $window"
}

# ---- forged messages to the full-screen saver -------------------------------------------
# Under AddressSanitizer freed memory waits in a quarantine of up to 256 MB, which alone
# makes the resident size grow while the saver draws; a small one keeps it comparable.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}quarantine_size_mb=8"
start_saver /s
id=$(wait_window "Screen Saver" 60) || fail "no saver window"
settle "$saver_pid" "$id" "Screen Saver" || fail "the saver did not take back its title"
threads=$(status_field "$saver_pid" Threads)
rss=$(status_field "$saver_pid" VmRSS)
note "before: $threads threads, $rss kB resident"

# name | how | message | wParam | lParam | times
cases=(
    "timer naming an address to call|post|0x113|1|0x4141414141414141|1"
    "timer naming an address, sent|sent|0x113|1|0x4141414141414141|1"
    "destroy, twice|post|0x2|0|0|2"
    "create, five times|post|0x1|0|0|5"
    "quit with 77|post|0x12|77|0|1"
    "close|post|0x10|0|0|1"
    "close, sent|sent|0x10|0|0|1"
    "key press|post|0x100|0x41|0|1"
    "monitor power off|post|0x112|0xF170|2|1"
    "caption at an address|post|0xC|0|0x4141414141414141|1"
    "help, sent|sent|0x53|0|0x4141414141414141|1"
    "help (accepted, nothing to do in full screen)|post|0x53|0|0x4141414141414141|1"
    "window manager's close request|delete||||1"
    "DestroyNotify from a client|destroy-notify||||1"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name how message wparam lparam times <<<"$row"
    for ((n = 0; n < times; n++)); do
        if [ "$how" = post ] || [ "$how" = sent ]; then
            forge "$id" "$how" "$message" "$wparam" "$lparam"
        else
            forge "$id" "$how"
        fi
    done
    if ! settle "$saver_pid" "$id" "Screen Saver"; then
        wait_exit "$saver_pid" 5 && fail "$name: the saver ended with status $exit_status"
        fail "$name: the saver stopped answering"
    fi
    note "$name: still running"
done
still_running "$saver_pid" 2 || fail "the saver ended (status $exit_status)"
[ "$(xdotool search --name '^Screen Saver$' | tr '\n' ' ')" = "$id " ] || fail "the saver window changed"
threads_after=$(status_field "$saver_pid" Threads)
rss_after=$(status_field "$saver_pid" VmRSS)
note "after: $threads_after threads, $rss_after kB resident"
[ "$threads_after" = "$threads" ] || fail "threads went from $threads to $threads_after"
# One more scene would add about 50 MB; drawing on may add a little.
[ "$rss_after" -lt $((rss + 30000)) ] || fail "resident memory grew from $rss to $rss_after kB"

# A second full-screen start still finds it and brings it forward.
timeout 20 "$SAVER" /s
status=$?
[ "$status" = 0 ] || fail "a second /s exited with $status"
kill -0 "$saver_pid" 2>/dev/null || fail "the second /s ended the first"

# Positive control: a key press ends it the ordinary way.
xdotool key a || fail "xdotool key failed"
wait_exit "$saver_pid" 20 || fail "a key did not end the saver"
[ "$exit_status" = 0 ] || fail "a key: exit status $exit_status"
no_window "Screen Saver" || fail "a saver window is left behind"
note "forged messages to the full-screen saver changed nothing"

# ---- the preview: forged closes do nothing, its own forwarding to the host arrives -------
"$CLIENT" host 320 240 >"$WORK/host.out" &
pids+=("$!")
host_pid=$!
for _ in $(seq 100); do [ -s "$WORK/host.out" ] && break; sleep 0.1; done
host=$(head -n 1 "$WORK/host.out")
[ -n "$host" ] || fail "no host window"
start_saver /p "$host"
preview=$(wait_window "Preview" 60) || fail "no preview window"
forge "$preview" post 0x10 0 0
forge "$preview" post 0x12 5 0
forge "$preview" delete
forge "$preview" post 0x53 0 4660
for _ in $(seq 100); do grep -q "^message 83 " "$WORK/host.out" && break; sleep 0.1; done
grep -qx "message 83 $host 4660" "$WORK/host.out" ||
    fail "the preview did not forward help to its host: $(tail -n +2 "$WORK/host.out")"
still_running "$saver_pid" 1 || fail "the preview ended on a forged message (status $exit_status)"
kill -TERM "$saver_pid"
wait_exit "$saver_pid" 20 || fail "SIGTERM did not end the preview"
[ "$exit_status" = 0 ] || fail "preview: exit status $exit_status"
kill "$host_pid"
note "the preview forwards help to its host and ignores forged closes"

# ---- a preview host that cannot hold the preview --------------------------------------
"$CLIENT" input-only >"$WORK/input-only.id" &
pids+=("$!")
for _ in $(seq 100); do [ -s "$WORK/input-only.id" ] && break; sleep 0.1; done
input_only=$(cat "$WORK/input-only.id")
[ -n "$input_only" ] || fail "no input-only window"
timeout 20 "$SAVER" /p "$input_only" >"$WORK/out" 2>"$WORK/err"
status=$?
[ "$status" = 1 ] || fail "/p <input-only window> exited with $status, expected 1"
[ "$(wc -l <"$WORK/err")" = 1 ] || fail "expected one line on standard error, got: $(cat "$WORK/err")"
grep -q "cannot create the preview window inside window $input_only" "$WORK/err" ||
    fail "the line does not say why: $(cat "$WORK/err")"
no_window "Preview" || fail "a preview window is left behind"
note "input-only host: $(cat "$WORK/err")"
