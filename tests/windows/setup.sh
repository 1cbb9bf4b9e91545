#!/usr/bin/env bash
# The setup program, silent: it imports only system DLLs and carries its version; it puts
# the saver and its data folder into System32 and registers one uninstall entry (also when
# run again, or over an earlier version; a newer version stays); the installed saver shows
# the scene; the uninstaller leaves no file and no key naming Lunmere.
. "$(dirname "$0")/setup_lib.sh"

system_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll comctl32.dll ole32.dll shell32.dll "
imports=$(x86_64-w64-mingw32-objdump -p "$SETUP" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || fail "no import table read"
for dll in $imports; do
    [[ "$system_dlls" == *" $dll "* ]] || fail "the setup program imports $dll"
done
x86_64-w64-mingw32-objdump -f "$SETUP" | grep -q 'pei-x86-64' || fail "the setup program is not 64-bit"
wine "$PROGRAMS/probe.exe" resources "$(winepath -w "$SETUP" 2>/dev/null)" 2>/dev/null | tr -d '\r' >"$WORK/res"
grep -qx "version: $VERSION" "$WORK/res" || fail "no version information: $(cat "$WORK/res")"

[ -z "$(traces)" ] || fail "the fresh prefix already names Lunmere: $(traces)"
setup /S
[ "$setup_status" = 0 ] || fail "silent install exited with $setup_status"
installed_as_built || fail "System32 does not hold the built Lunmere.scr and Lunmere folder"
[ -f "$WINEPREFIX/drive_c/Program Files/Lunmere/uninstall.exe" ] || fail "no uninstaller"

# uninstall value | expected data ('*' : any, not empty)
values=(
    "DisplayName|Lunmere"
    "DisplayVersion|$VERSION"
    "Publisher|Lunmere authors"
    'DisplayIcon|C:\windows\system32\Lunmere.scr,0'
    'UninstallString|"C:\Program Files\Lunmere\uninstall.exe"'
    'QuietUninstallString|"C:\Program Files\Lunmere\uninstall.exe" /S'
    'InstallLocation|C:\Program Files\Lunmere'
    "EstimatedSize|*"
)
for row in "${values[@]}"; do
    name=${row%%|*} want=${row#*|}
    got=$(reg_value "$UNINSTALL_KEY" "$name") || fail "no uninstall value $name"
    if [ "$want" = "*" ]; then [ -n "$got" ]; else [ "${got,,}" = "${want,,}" ]; fi ||
        fail "$name is '$got', expected '$want'"
done
size=$(( $(reg_value "$UNINSTALL_KEY" EstimatedSize) ))
built=$(du -s --apparent-size --block-size=1K "$SCR" "$(dirname "$SCR")/Lunmere" | awk '{s += $1} END {print s}')
[ "$size" -ge $((built * 9 / 10)) ] && [ "$size" -le $((built * 11 / 10)) ] ||
    fail "EstimatedSize $size KB, the files take $built KB"
! reg_value "$DESKTOP_KEY" SCRNSAVE.EXE >/dev/null || fail "a silent install set the screen saver"

# The installed saver, started by its installed path, finds its data beside it.
start_saver 'C:\windows\system32\Lunmere.scr' /s
wait_window "Screen Saver" 90 >/dev/null || { tail -n 20 "$WORK/saver.err" >&2; fail "installed saver: no window"; }
wait_frame || fail "installed saver: no frame presented"
sleep 3
shot "$WORK/installed.png"
check_sky "$WORK/installed.png"
has_frame_rate_text "$WORK/installed.png" || fail "installed saver: no frame-rate text"
xdotool key a
wait_exit "$saver_pid" 30 || fail "a key did not end the installed saver"
[ "$exit_status" = 0 ] || fail "the installed saver exited with $exit_status after a key"
wineserver -w

# Again, and over an earlier version (with a damaged saver): one entry, the new files.
setup /S
[ "$setup_status" = 0 ] || fail "the second install exited with $setup_status"
[ "$(uninstall_entries)" = 1 ] || fail "$(uninstall_entries) uninstall entries after installing twice"
set_reg "$UNINSTALL_KEY" DisplayVersion 0.9.0
echo damaged >"$SYS/Lunmere.scr"
setup /S
[ "$setup_status" = 0 ] || fail "the install over 0.9.0 exited with $setup_status"
[ "$(uninstall_entries)" = 1 ] || fail "$(uninstall_entries) uninstall entries after an upgrade"
[ "$(reg_value "$UNINSTALL_KEY" DisplayVersion)" = "$VERSION" ] || fail "the upgrade left the version"
installed_as_built || fail "the upgrade left old files"

# A newer version stays as it is.
set_reg "$UNINSTALL_KEY" DisplayVersion 99.0.0
echo newer >"$SYS/Lunmere.scr"
setup /S
[ "$setup_status" != 0 ] || fail "installing over 99.0.0 succeeded"
[ "$(reg_value "$UNINSTALL_KEY" DisplayVersion)" = 99.0.0 ] || fail "the newer version's entry changed"
[ "$(cat "$SYS/Lunmere.scr")" = newer ] || fail "the newer version's saver was replaced"

uninstall
left=$(traces)
[ -z "$left" ] || fail "left after uninstalling: $left"
note "silent install, upgrade and uninstall ok"
