#!/usr/bin/env bash
# The display's sound goes from copy to copy as XScreenSaver replaces them: when the copy
# that plays ends and the next one starts at once (while the first still holds the sound),
# the next one plays the music within a few seconds; a copy that starts while another
# plays stays silent until that one has gone, also when it was killed. Each copy records
# to a wave file of its own (OpenAL Soft's wave output), which exists only once the copy
# has opened a sound device.
. "$(dirname "$0")/lib.sh"

RECORD=$WORK/record
mkdir -p "$RECORD"
make_wrapper "$WORK/copy" "$SAVER"

# host NAME : a host window; its id in $NAME
host() {
    "$PARENT_WINDOW" 200 150 >"$WORK/host.$1" &
    pids+=("$!")
    for _ in $(seq 100); do [ -s "$WORK/host.$1" ] && break; sleep 0.1; done
    [ -s "$WORK/host.$1" ] || fail "no host window $1"
    printf -v "$1" '%s' "$(cat "$WORK/host.$1")"
}

# start_copy HOST : a copy in that host window; its wrapper's pid in $copy
start_copy() {
    "$WORK/copy" --window-id "$1" &
    copy=$!
    pids+=("$copy")
    for _ in $(seq 100); do [ -s "$RECORD/$copy.child" ] && break; sleep 0.05; done
    pids+=("$(cat "$RECORD/$copy.child")")
}

wave() { echo "$RECORD/sound.$1.wav"; }
size_of() { stat -c %s "$(wave "$1")" 2>/dev/null || echo 0; }

# wait_music COPY SECONDS : its wave output holds more than 2 s and music is heard in it
wait_music() {
    local i
    level=""
    for ((i = 0; i < $2 * 20; i++)); do
        [ "$(size_of "$1")" -gt 400000 ] && break
        sleep 0.05
    done
    [ "$(size_of "$1")" -gt 400000 ] || return 1
    level=$("$WAVE_LEVEL" "$(wave "$1")" 0 end) || return 1
    awk -v l="$level" 'BEGIN { exit !(l > 0.005) }'
}

# silent_while COPY PLAYING SECONDS : COPY opens no sound device for that long while
# PLAYING's output keeps growing (the control: the time really passed with sound on)
silent_while() {
    local before i
    before=$(size_of "$2")
    for ((i = 0; i < $3 * 10; i++)); do
        [ -e "$(wave "$1")" ] && fail "copy $1 plays while copy $2 plays"
        kill -0 "$(cat "$RECORD/$1.child")" 2>/dev/null || fail "copy $1 ended"
        sleep 0.1
    done
    [ "$(size_of "$2")" -gt $((before + 176400)) ] ||
        fail "copy $2's output did not grow by a second's worth in $3 s"
}

host first
host second

# The first copy plays.
start_copy "$first"
a=$copy
wait_music "$a" 20 || fail "the first copy plays no music (level ${level:-none}): $(cat "$RECORD/saver.err")"
note "copy $a plays (RMS $level)"

# XScreenSaver replaces it: SIGTERM and the next copy at once, in the same host.
kill -TERM "$a"
start_copy "$first"
c=$copy
for ((i = 0; i < 250; i++)); do
    [ -s "$RECORD/$a.end" ] && break
    [ -e "$(wave "$c")" ] && fail "copy $c plays before copy $a has ended"
    sleep 0.02
done
[ -s "$RECORD/$a.end" ] || fail "copy $a did not end on SIGTERM"
since=$(cat "$RECORD/$a.end")
for ((i = 0; i < 400; i++)); do [ -e "$(wave "$c")" ] && break; sleep 0.02; done
opened=$((($(date +%s%N) - since) / 1000000))
wait_music "$c" 8 || fail "the next copy has no music within 8 s of the first one's end (level ${level:-none})"
note "copy $c took over: its sound opened ${opened} ms after copy $a ended (RMS $level)"

# A copy that starts while one plays stays silent; when the playing one is killed, it
# takes over.
start_copy "$second"
b=$copy
silent_while "$b" "$c" 3
note "copy $b stays silent while copy $c plays"
kill -KILL "$(cat "$RECORD/$c.child")"
wait_music "$b" 8 || fail "copy $b has no music within 8 s of copy $c's death (level ${level:-none})"
note "copy $b took over after copy $c was killed (RMS $level)"

kill -TERM "$b"
for ((i = 0; i < 100; i++)); do [ -s "$RECORD/$b.status" ] && break; sleep 0.05; done
[ "$(cat "$RECORD/$b.status" 2>/dev/null)" = 0 ] || fail "copy $b ended with '$(cat "$RECORD/$b.status" 2>/dev/null)'"
