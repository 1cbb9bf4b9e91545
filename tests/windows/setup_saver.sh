#!/usr/bin/env bash
# "Use Lunmere as my screen saver": the interactive install sets it (ticked by default), a
# silent one only with /SETSAVER; the uninstaller takes the user's saver back to none only
# while it still names the installed Lunmere.scr, in whichever spelling.
. "$(dirname "$0")/setup_lib.sh"

ours='C:\windows\system32\Lunmere.scr'
other='C:\windows\system32\Other.scr'

saver_setting() { reg_value "$DESKTOP_KEY" SCRNSAVE.EXE || echo "(none)"; }
saver_active() { reg_value "$DESKTOP_KEY" ScreenSaveActive || echo "(none)"; }

# expect WHAT SETTING ACTIVE : the user's saver and whether it is on
expect() {
    local setting active
    setting=$(saver_setting) active=$(saver_active)
    [ "${setting,,}" = "${2,,}" ] || fail "$1: the saver setting is '$setting', expected '$2'"
    [ -z "$3" ] || [ "$active" = "$3" ] || fail "$1: ScreenSaveActive is '$active', expected '$3'"
}

# The setting before | setup's switches | setting after the install | what the user picks
# before uninstalling (- : nothing) | setting after the uninstall
cases=(
    "(none)|/S /SETSAVER|$ours|-|(none)"
    "$other|/S /SETSAVER|$ours|-|(none)"
    "(none)|/S /SETSAVER|$ours|$other|$other"
    "(none)|/S /SETSAVER|$ours|C:\\WINDOWS\\SYSTEM32\\LUNMERE.SCR|(none)"
    "$other|/S|$other|-|$other"
    "(none)|/S /SETSAVER=0|(none)|-|(none)"
)
for row in "${cases[@]}"; do
    IFS='|' read -r before switches installed picked after <<<"$row"
    what="'$before', setup $switches, then '$picked'"
    if [ "$before" = "(none)" ]; then
        wine reg delete "$DESKTOP_KEY" /v SCRNSAVE.EXE /f >/dev/null 2>&1
    else
        set_reg "$DESKTOP_KEY" SCRNSAVE.EXE "$before"
    fi
    set_reg "$DESKTOP_KEY" ScreenSaveActive 0
    # shellcheck disable=SC2086
    setup $switches
    [ "$setup_status" = 0 ] || fail "$what: setup exited with $setup_status"
    if [ "$installed" = "$ours" ]; then expect "$what, installed" "$ours" 1
    else expect "$what, installed" "$installed" 0; fi
    [ "$picked" = "-" ] || set_reg "$DESKTOP_KEY" SCRNSAVE.EXE "$picked"
    uninstall
    if [ "$after" = "(none)" ] && [ "$installed" = "$ours" ]; then expect "$what, removed" "(none)" 0
    else expect "$what, removed" "$after" ""; fi
done

# Interactive: Enter through the pages (Welcome, components, Finish) takes the defaults.
wine reg delete "$DESKTOP_KEY" /v SCRNSAVE.EXE /f >/dev/null 2>&1
wine "$SETUP" >/dev/null 2>&1 &
setup_pid=$!
pids+=("$setup_pid")
for ((i = 0; i < 900; i++)); do
    [ -n "$(xdotool search --name "^Lunmere $VERSION Setup" 2>/dev/null)" ] && break
    sleep 0.1
done
[ -n "$(xdotool search --name "^Lunmere $VERSION Setup" 2>/dev/null)" ] || fail "no setup window"
for ((i = 0; i < 120; i++)); do
    kill -0 "$setup_pid" 2>/dev/null || break
    # No window manager gives it the focus; the title gets the page's name after it.
    timeout 5 xdotool search --name "^Lunmere $VERSION Setup" windowfocus --sync key Return 2>/dev/null
    sleep 1
done
wait_exit "$setup_pid" 10 || fail "the interactive setup did not end after the Finish page"
[ "$exit_status" = 0 ] || fail "the interactive setup exited with $exit_status"
wineserver -w
installed_as_built || fail "the interactive setup did not install the saver"
expect "interactive install" "$ours" 1
note "the saver setting follows the switch, the pages' default and the uninstaller's rule"
