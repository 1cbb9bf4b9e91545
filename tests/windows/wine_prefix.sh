#!/usr/bin/env bash
# Prints the path of a ready Wine prefix for the Windows tests. Making one takes most of a
# minute, so it is made once per Wine version outside the work tree and reused; the tests
# that use it take turns (ctest resource lock).
set -euo pipefail
recipe=4   # raise when the prefix's set-up below changes
cache=${LUNMERE_WIN_CACHE:-/var/cache/lunmere-win}
version=$(wine --version 2>/dev/null | tr -c 'A-Za-z0-9.\n-' '_')
prefix="$cache/wine-$version-r$recipe"
mkdir -p "$cache"
exec 9>"$cache/wine.lock"
flock 9
if [ ! -f "$prefix/.ready" ]; then
  rm -rf "$prefix"
  WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
  # Multisampled frames come out black through wined3d's multisample textures on Mesa's
  # software driver; its renderbuffer path draws them.
  WINEPREFIX="$prefix" WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\Direct3D' \
    /v MultisampleTextures /t REG_DWORD /d 0 /f >/dev/null 2>&1
  # No debugger for unhandled faults, as on a Windows without a JIT debugger: Wine's
  # winedbg (its default when the value is missing) would hold a faulting program in its
  # crash dialog until the test's time-out, and the saver's exception guard would never
  # hear the system's answer. An empty command starts nothing.
  WINEPREFIX="$prefix" WINEDEBUG=-all wine reg add \
    'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1
  WINEPREFIX="$prefix" wineserver -w
  touch "$prefix/.ready"
fi
echo "$prefix"
