#!/usr/bin/env bash
# Makes the README's picture from the real saver: the built program in hosted mode on the
# desktop of a 640x360 Xvfb, as a screen-saver framework shows it (no label), written to
# packaging/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build -j2 --target lunmere >/dev/null
LUNMERE_XVFB_ARGS="-screen 0 640x360x24" bash tests/with_xvfb.sh bash -c '
  env -u XSCREENSAVER_WINDOW ALSOFT_DRIVERS=none "$1" -root & pid=$!
  sleep 10
  import -window root "$2"
  kill -TERM "$pid"; wait "$pid" || true
' shot build/bin/lunmere build/screenshot-raw.png
convert build/screenshot-raw.png -strip -colors 256 -define png:compression-level=9 packaging/screenshot.png
echo "packaging/screenshot.png"
