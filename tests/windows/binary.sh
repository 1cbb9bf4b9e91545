#!/usr/bin/env bash
# Lunmere.scr starts on a clean Windows: it imports only system DLLs (no D3DX, no MinGW
# run-time, no OpenAL). The Screen Saver Settings dialog lists it as "Lunmere" (string 1);
# it has its icon and version. The run-time's rand is Microsoft's (srand(1): 41 18467 6334).
. "$(dirname "$0")/lib.sh"

# DLLs that every Windows 10/11 has.
system_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll comctl32.dll msvcrt.dll winmm.dll"
system_dlls+=" ole32.dll oleaut32.dll shell32.dll imm32.dll version.dll d3d9.dll "
imports=$(x86_64-w64-mingw32-objdump -p "$SCR" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || fail "no import table read"
note "imports: $(echo $imports)"
for dll in $imports; do
    [[ "$system_dlls" == *" $dll "* ]] || fail "imports $dll, which a clean Windows does not have"
done

wine "$PROGRAMS/probe.exe" resources "$(winepath -w "$SCR" 2>/dev/null)" >"$WORK/res.txt" 2>/dev/null
tr -d '\r' <"$WORK/res.txt" >"$WORK/res"
grep -qx "name: Lunmere" "$WORK/res" || fail "string 1 is not Lunmere: $(cat "$WORK/res")"
grep -qx "icon 108: yes" "$WORK/res" || fail "no icon group 108"
grep -qx "version: 1.0.0" "$WORK/res" || fail "no version information: $(cat "$WORK/res")"

numbers=$(wine "$PROGRAMS/probe.exe" rand 2>/dev/null | tr -d '\r')
[ "$numbers" = "41 18467 6334" ] || fail "rand after srand(1) gave $numbers"
note "imports, resources and the random generator ok"
