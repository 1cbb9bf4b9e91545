#!/usr/bin/env bash
# Command lines that show nothing end at once with their exit status; /p with a number
# that is not a window ends with 255.
. "$(dirname "$0")/lib.sh"

# command line | expected status
cases=(
    "|0"
    "/c|0"
    "-C:1234|0"
    "/x|255"
    "/p|255"
    "/p 0|255"
    "/p 12345|255"
    "/a 0|255"
    "-root|255"
    "--window-id 1|255"
)
for row in "${cases[@]}"; do
    args=${row%|*} want=${row##*|}
    if [ -n "$args" ]; then timeout 60 wine "$SCR" $args >/dev/null 2>&1; else timeout 60 wine "$SCR" >/dev/null 2>&1; fi
    got=$?
    [ "$got" = "$want" ] || fail "'$args' exited with $got, expected $want"
    no_window "Screen Saver" || fail "'$args' left a saver window"
done
note "all command lines answered as expected"
