# Helpers for the tests of the setup program. Each test installs into a copy of the cached
# Wine prefix of its own, so the other Windows tests keep a clean one.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SETUP=$(ls "$(dirname "$SCR")"/../Lunmere-*-setup.exe 2>/dev/null | head -n 1)
[ -n "$SETUP" ] || fail "no setup program beside $SCR (tools/build-windows.sh makes it)"
VERSION=$(basename "$SETUP" | sed 's/^Lunmere-\(.*\)-setup\.exe$/\1/')

wineserver -w
cp -a "$WINEPREFIX" "$WORK/prefix" || fail "cannot copy the Wine prefix"
export WINEPREFIX=$WORK/prefix
SYS=$WINEPREFIX/drive_c/windows/system32
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lunmere'
DESKTOP_KEY='HKCU\Control Panel\Desktop'

# setup ARGS... : runs the setup program to its end; its status in $setup_status
setup() {
    timeout 300 wine "$SETUP" "$@" >/dev/null 2>&1
    setup_status=$?
    wineserver -w
}

# uninstall : runs the registered QuietUninstallString as a command line of its own (a
# batch file: Wine would escape its quotes as one argument) and waits until it is done (the
# uninstaller copies itself to the temporary folder and ends at once; the copy does the work)
uninstall() {
    local quiet
    quiet=$(reg_value "$UNINSTALL_KEY" QuietUninstallString) || fail "no QuietUninstallString"
    printf '@%s\r\n' "$quiet" >"$WORK/uninstall.bat"
    timeout 300 wine cmd /c "$(winepath -w "$WORK/uninstall.bat" 2>/dev/null)" >/dev/null 2>&1 ||
        fail "'$quiet' failed"
    wineserver -w
}

# reg_value KEY NAME : prints the value's data; fails when the value is not there
reg_value() {
    local out
    out=$(wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r') || return 1
    echo "$out" | awk -v name="$2" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print; found = 1 } END { exit !found }'
}

# set_reg KEY NAME DATA
set_reg() { wine reg add "$1" /v "$2" /d "$3" /f >/dev/null 2>&1 || fail "cannot set $1 $2"; }

# uninstall_entries : how many uninstall entries are called "Lunmere" (read from the
# registry files, which the wineserver writes when it ends)
uninstall_entries() { grep -c '^"DisplayName"="Lunmere"' "$WINEPREFIX/system.reg"; }

# traces : every file and registry line of the prefix that names Lunmere
traces() {
    (cd "$WINEPREFIX/drive_c" && find . -iname '*lunmere*')
    grep -ih lunmere "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" "$WINEPREFIX/userdef.reg"
}

# installed_as_built : the installed saver and data folder are the built ones
installed_as_built() {
    cmp -s "$SYS/Lunmere.scr" "$SCR" && diff -r "$SYS/Lunmere" "$(dirname "$SCR")/Lunmere" >/dev/null
}
