#!/usr/bin/env bash
# Lunmere.scr starts on a clean Windows: it imports only system DLLs (no D3DX, no MinGW
# run-time, no OpenAL). It has its icon, its version and its manifest (per-monitor DPI
# awareness, the Windows versions it was made for) and no string table (the Screen Saver
# Settings dialog lists it by its file name). The run-time's rand is Microsoft's (srand(1):
# 41 18467 6334).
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
grep -qx "string tables: 0" "$WORK/res" || fail "the saver has a string table: $(cat "$WORK/res")"
grep -qx "icon 108: yes" "$WORK/res" || fail "no icon group 108"
grep -qx "version: 1.0.0" "$WORK/res" || fail "no version information: $(cat "$WORK/res")"

# The manifest as built in (the probe's standard output turns line ends into CR LF).
wine "$PROGRAMS/probe.exe" manifest "$(winepath -w "$SCR" 2>/dev/null)" 2>/dev/null | tr -d '\r' >"$WORK/manifest.xml"
cmp -s "$WORK/manifest.xml" "$(dirname "$0")/../../resources/lunmere.manifest" ||
    fail "the built-in manifest is not resources/lunmere.manifest: $(head -c 300 "$WORK/manifest.xml")"
# manifest_value NAME : the text of the manifest's element NAME (namespaces aside)
manifest_value() { xmllint --xpath "string(//*[local-name()='$1'])" "$WORK/manifest.xml"; }
[ "$(manifest_value dpiAwareness)" = "PerMonitorV2, PerMonitor" ] || fail "dpiAwareness: $(manifest_value dpiAwareness)"
[ "$(manifest_value dpiAware)" = "true/pm" ] || fail "dpiAware: $(manifest_value dpiAware)"
# Windows 7, 8, 8.1 and 10/11.
for id in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
          1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    [ "$(xmllint --xpath "count(//*[local-name()='supportedOS'][@Id='{$id}'])" "$WORK/manifest.xml")" = 1 ] ||
        fail "the manifest does not list the Windows version {$id}"
done

numbers=$(wine "$PROGRAMS/probe.exe" rand 2>/dev/null | tr -d '\r')
[ "$numbers" = "41 18467 6334" ] || fail "rand after srand(1) gave $numbers"
note "imports, resources and the random generator ok"
