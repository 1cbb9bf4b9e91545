#!/usr/bin/env bash
# Remakes packaging/windows/setup.png: the setup program of the Windows build
# (tools/build-windows.sh) on its components page, as Wine draws it in a virtual desktop
# (so the window has its frame and title bar), in a throw-away Wine prefix on Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
setup=$(ls build-win/Lunmere-*-setup.exe 2>/dev/null | head -n 1)
[ -n "$setup" ] || { echo "no setup program: run tools/build-windows.sh first" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$work"' EXIT
cp -a "$(bash tests/windows/wine_prefix.sh)" "$WINEPREFIX"
export SETUP=$root/$setup OUT=$root/packaging/windows/setup.png WORK=$work

bash tests/with_xvfb.sh bash -c '
  changed() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d. -f1)" -gt 100 ]; }
  wine explorer /desktop=setup,800x600 "$SETUP" >/dev/null 2>&1 &
  for ((i = 0; i < 600; i++)); do
    id=$(xdotool search --name "^setup - Wine desktop\$" 2>/dev/null | head -n 1) && [ -n "$id" ] &&
      import -window "$id" "$WORK/a.png" 2>/dev/null &&
      [ "$(convert "$WORK/a.png" -format "%[fx:standard_deviation > 0.05]" info:)" = 1 ] && break
    sleep 0.2
  done
  sleep 2
  import -window "$id" "$WORK/welcome.png"
  xdotool key Return
  for ((i = 0; i < 300; i++)); do
    sleep 0.2
    import -window "$id" "$WORK/b.png" && changed "$WORK/welcome.png" "$WORK/b.png" && break
  done
  sleep 2
  # The desktop'"'"'s background around the setup window is cut away.
  import -window "$id" "$WORK/page.png"
  convert "$WORK/page.png" -trim +repage "$OUT"
'
echo "screenshot-setup: $root/packaging/windows/setup.png"
