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
