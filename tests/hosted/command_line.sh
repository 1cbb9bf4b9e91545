#!/usr/bin/env bash
# The hosted command lines against their neighbours: "-root", "--root", "-window-id <id>"
# and "--window-id <id>", alone or together (as xscreensaver-settings runs a hack for its
# preview pane), run hosted; everything near them keeps the plain command line's answer.
# Refusals end at once with 255 and one line on stderr.
. "$(dirname "$0")/lib.sh"

"$PARENT_WINDOW" 200 150 >"$WORK/parent.id" &
pids+=("$!")
for _ in $(seq 100); do [ -s "$WORK/parent.id" ] && break; sleep 0.1; done
parent=$(cat "$WORK/parent.id")
[ -n "$parent" ] || fail "no parent window"
hex=$(printf '0x%x' "$parent")
HEX=$(printf '0X%X' "$parent")
gone=$(printf '0x%x' $((parent + 4000)))   # a window id of the same client that does not exist

# Refused and neighbours: arguments | XSCREENSAVER_WINDOW (or "unset") | status | stderr lines
cases=(
    "-window-id 0|unset|255|1"
    "-window-id|unset|255|1"
    "--window-id abc|unset|255|1"
    "-window-id 12abc|unset|255|1"
    "-window-id 0x|unset|255|1"
    "-window-id -5|unset|255|1"
    "-window-id 0x1g|unset|255|1"
    "-window-id 4294967296|unset|255|1"
    "-window-id $gone|unset|255|1"
    "-window-id $parent extra|unset|255|1"
    "--root --window-id|unset|255|1"
    "--root --window-id 0|unset|255|1"
    "--root --window-id $gone|$hex|255|1"
    "--window-id $hex --root --root|unset|255|1"
    "-root -root|unset|255|1"
    "-root|$gone|255|1"
    "-root||255|1"
    "--root|not-a-number|255|1"
    "-root|0x|255|1"
    "--root|0|255|1"
    "-window-id=$parent|unset|255|0"
    "-windowid $parent|unset|255|0"
    "-window $parent|unset|255|0"
    "-r|unset|255|0"
    "-rootx|unset|255|0"
    "/root|unset|255|0"
    "root|unset|255|0"
    "---root|unset|255|0"
    "|$hex|0|0"
    "/c|$hex|0|0"
)
for row in "${cases[@]}"; do
    IFS='|' read -r args env want lines <<<"$row"
    # shellcheck disable=SC2086
    if [ "$env" = unset ]; then
        env -u XSCREENSAVER_WINDOW timeout 20 "$SAVER" $args >"$WORK/out" 2>"$WORK/err"
    else
        XSCREENSAVER_WINDOW=$env timeout 20 "$SAVER" $args >"$WORK/out" 2>"$WORK/err"
    fi
    got=$?
    [ "$got" = "$want" ] || fail "'$args' (XSCREENSAVER_WINDOW=$env) exited with $got, expected $want"
    count=$(wc -l <"$WORK/err")
    [ "$count" = "$lines" ] || fail "'$args' (XSCREENSAVER_WINDOW=$env) wrote $count lines on stderr: $(cat "$WORK/err")"
    no_window "Preview" || fail "'$args' left a window"
done
note "refusals and neighbours answered as expected"

# Accepted: each form runs hosted inside the parent until SIGTERM, then ends with 0.
accepted=(
    "-window-id $parent|unset"
    "--window-id $hex|unset"
    "-window-id $HEX|unset"
    "-root|$hex"
    "--root|$parent"
    "--root --window-id $hex|unset"
    "-root -window-id $parent|$gone"
    "--window-id $hex --root|$hex"
)
for row in "${accepted[@]}"; do
    IFS='|' read -r args env <<<"$row"
    # shellcheck disable=SC2086
    if [ "$env" = unset ]; then
        env -u XSCREENSAVER_WINDOW "$SAVER" $args >"$WORK/out" 2>"$WORK/err" &
    else
        XSCREENSAVER_WINDOW=$env "$SAVER" $args >"$WORK/out" 2>"$WORK/err" &
    fi
    saver_pid=$!
    pids+=("$saver_pid")
    id=$(wait_window "Preview" 60) || fail "'$args' showed no window: $(cat "$WORK/err")"
    [ "$(xwininfo -id "$id" -children | awk '/Parent window id/ {print $4}')" = "$hex" ] ||
        fail "'$args' is not a child of the host window"
    kill -TERM "$saver_pid"
    wait_exit "$saver_pid" 20 || fail "'$args' did not end on SIGTERM"
    [ "$exit_status" = 0 ] || fail "'$args' exited with $exit_status"
done
note "hosted command lines run inside their host"

# "-root" without XSCREENSAVER_WINDOW draws on the desktop: a child of the root window
# that covers the screen.
env -u XSCREENSAVER_WINDOW "$SAVER" -root >"$WORK/out" 2>"$WORK/err" &
saver_pid=$!
pids+=("$saver_pid")
id=$(wait_window "Preview" 60) || fail "-root without a host window showed nothing"
geometry=$(xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$geometry" = "1280x720" ] || fail "-root on the desktop is $geometry, not the screen's size"
kill -TERM "$saver_pid"
wait_exit "$saver_pid" 20 || fail "-root on the desktop did not end on SIGTERM"
[ "$exit_status" = 0 ] || fail "-root on the desktop exited with $exit_status"
note "-root without a host draws on the desktop"
