#!/usr/bin/env bash
# The XScreenSaver settings the package installs (share/xscreensaver/config/lunmere.xml):
# the file has the form xscreensaver-settings reads (checked with xmllint against
# xscreensaver_config.xsd, which XScreenSaver's own hack files installed here pass and a
# misspelt copy of ours fails); it offers "Show frame rate" (--fps, off by default) and
# "Play music and night sounds" (on by default, --no-sound when off); and every command
# line the dialog can build from it runs: the frame-rate text only with --fps, no sound
# device opened with --no-sound.
. "$(dirname "$0")/lib.sh"
command -v xmllint >/dev/null || fail "xmllint is not installed (tools/setup.sh)"
SCHEMA=$(dirname "$0")/xscreensaver_config.xsd

stage_install
xml=$WORK/usr/share/xscreensaver/config/lunmere.xml
[ -f "$xml" ] || fail "no installed $xml"

# The form, with both controls.
xmllint --noout --schema "$SCHEMA" "$xml" 2>"$WORK/lint.err" || fail "lunmere.xml: $(cat "$WORK/lint.err")"
stock=0
for f in /usr/share/xscreensaver/config/*.xml; do
    [ -f "$f" ] || continue
    [ "$f" -ef "$xml" ] && continue
    xmllint --noout --schema "$SCHEMA" "$f" 2>"$WORK/lint.err" ||
        fail "the schema refuses XScreenSaver's own $f: $(cat "$WORK/lint.err")"
    stock=$((stock + 1))
done
sed 's/arg-unset=/arg_unset=/' "$xml" >"$WORK/misspelt.xml"
xmllint --noout --schema "$SCHEMA" "$WORK/misspelt.xml" 2>/dev/null &&
    fail "the schema takes a misspelt attribute"
note "lunmere.xml validates (so do $stock of XScreenSaver's own hack files; a misspelt copy does not)"

# The settings it offers.
attribute() { xmllint --xpath "string($1)" "$xml"; }
[ "$(attribute '//command/@arg')" = "--root" ] || fail "the command is not --root"
[ "$(xmllint --xpath 'count(//boolean)' "$xml")" = 2 ] || fail "not exactly two settings"
[ "$(attribute '//boolean[@_label="Show frame rate"]/@arg-set')" = "--fps" ] ||
    fail "no \"Show frame rate\" setting giving --fps when checked"
[ "$(attribute '//boolean[@_label="Play music and night sounds"]/@arg-unset')" = "--no-sound" ] ||
    fail "no \"Play music and night sounds\" setting, on by default, giving --no-sound when off"
[ -z "$(attribute '//boolean[@_label="Play music and night sounds"]/@arg-set')" ] ||
    fail "\"Play music and night sounds\" adds an option when checked"

# Every command line the dialog can build: the command, then for each setting the option
# of its state (checked: arg-set, unchecked: arg-unset).
frame_rate_on=$(attribute '//boolean[@id="showfps"]/@arg-set')
sound_off=$(attribute '//boolean[@id="sound"]/@arg-unset')
"$PARENT_WINDOW" 320 240 >"$WORK/parent.id" &
pids+=("$!")
for _ in $(seq 100); do [ -s "$WORK/parent.id" ] && break; sleep 0.1; done
parent=$(cat "$WORK/parent.id")
[ -n "$parent" ] || fail "no host window"
RECORD=$WORK/record
mkdir -p "$RECORD"
make_wrapper "$WORK/hack" "$WORK/usr/libexec/xscreensaver/lunmere"

run=0
for fps in off on; do
    for sound in on off; do
        args=(--root)
        [ "$fps" = on ] && args+=("$frame_rate_on")
        [ "$sound" = off ] && args+=("$sound_off")
        XSCREENSAVER_WINDOW=$parent "$WORK/hack" "${args[@]}" &
        copy=$!
        pids+=("$copy")
        run=$((run + 1))
        id=$(wait_ready "Preview" 60) || fail "'${args[*]}' shows no picture: $(cat "$RECORD/saver.err")"
        pids+=("$(cat "$RECORD/$copy.child")")
        # Frames for a while: long enough for the sound to have started when it plays.
        for ((i = 0; i < 40; i++)); do
            [ "$sound" = on ] && [ "$(stat -c %s "$RECORD/sound.$copy.wav" 2>/dev/null || echo 0)" -gt 176400 ] && break
            sleep 0.1
        done
        shot "$WORK/options.png" "$id"
        text=$(count_colour "$WORK/options.png" 200x20+0+0 white 10)
        if [ "$fps" = on ]; then
            [ "$text" -gt 30 ] || fail "'${args[*]}': no frame-rate text ($text pixels)"
        else
            [ "$text" -lt 10 ] || fail "'${args[*]}': frame-rate text without --fps ($text pixels)"
        fi
        if [ "$sound" = on ]; then
            level=$("$WAVE_LEVEL" "$RECORD/sound.$copy.wav" 0 end 2>/dev/null)
            awk -v l="${level:-0}" 'BEGIN { exit !(l > 0.005) }' || fail "'${args[*]}': no music (level ${level:-no file})"
        else
            [ ! -e "$RECORD/sound.$copy.wav" ] || fail "'${args[*]}': a sound device was opened"
        fi
        since=$(date +%s%N)
        kill -TERM "$copy"
        wait_gone 5000 "$(cat "$RECORD/$copy.child")" || fail "'${args[*]}' did not end on SIGTERM"
        check_ended "$copy"
        note "'${args[*]}': frame-rate text $fps, sound $sound"
    done
done
[ "$run" = 4 ] || fail "$run command lines run, not 4"
