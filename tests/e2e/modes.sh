#!/usr/bin/env bash
# Command lines that show nothing end at once with their exit status.
. "$(dirname "$0")/lib.sh"

# command line | expected status
cases=(
    "|0"
    "/c|0"
    "-C:1234|0"
    "  - / |0"
    "/x|255"
    "-	s|255"
    "/p|255"
    "/p 0|255"
    "/p:1234|255"
    "/p 12345|255"
    "/p 4294967296|255"
    "/a 0|255"
)
for row in "${cases[@]}"; do
    args=${row%|*} want=${row##*|}
    # One argument: the saver sees the same command line as with separate words, and a
    # leading tab stays a tab.
    if [ -n "$args" ]; then timeout 20 "$SAVER" "$args" >/dev/null 2>&1; else timeout 20 "$SAVER" >/dev/null 2>&1; fi
    got=$?
    [ "$got" = "$want" ] || fail "'$args' exited with $got, expected $want"
    no_window "Screen Saver" || fail "'$args' left a saver window"
    no_window "Preview" || fail "'$args' left a preview window"
done
note "all command lines answered as expected"

# The desktop (root) window is no preview host, also when the number wraps to it: 255 and
# one line on standard error that says so.
root=$(($(xwininfo -root | awk '/Window id:/ { print $4 }')))
for number in "$root" "$((root + 4294967296))"; do
    timeout 20 "$SAVER" /p "$number" >/dev/null 2>"$WORK/err"
    got=$?
    [ "$got" = 255 ] || fail "/p $number (the root window) exited with $got, expected 255"
    [ "$(wc -l <"$WORK/err")" = 1 ] && grep -q "desktop (root) window" "$WORK/err" ||
        fail "/p $number: expected one line saying why, got: $(cat "$WORK/err")"
    no_window "Preview" || fail "/p $number left a preview window"
done
note "the root window is refused as a preview host: $(cat "$WORK/err")"

# Blanks, control characters and quotes in the program name (argv[0]) never change the mode:
# what the caller passed after it decides.
# program name | arguments | expected status
named=(
    $'lunmere\ns||0'
    $'lunmere\ts||0'
    $'\001s||0'
    $'lunmere\n/x|/c|0'
    $'lun"mere s|/c|0'
    $'"lunmere|/x|255'
    $'lunmere"|/x|255'
    $'|/x|255'
    $'lun mere|/c|0'
)
for row in "${named[@]}"; do
    name=${row%%|*} rest=${row#*|}
    args=${rest%|*} want=${rest##*|}
    (exec -a "$name" "$SAVER" ${args:+"$args"}) >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_exit "$pid" 10 || fail "program name $(printf %q "$name") with '$args' did not end: it chose a mode that shows something"
    [ "$exit_status" = "$want" ] || fail "program name $(printf %q "$name") with '$args' exited with $exit_status, expected $want"
    no_window "Screen Saver" || fail "program name $(printf %q "$name") left a saver window"
done
note "the program name never chose the mode"
