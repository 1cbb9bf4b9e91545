#!/usr/bin/env bash
# Builds the saver and starts it full screen on the user's display. Without a display it
# runs the saver under Xvfb for a few seconds and writes a screenshot instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target lunmere

saver=build/bin/lunmere
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Starting the saver on $DISPLAY: move the mouse or press a key to end it."
  exec "$saver" /s
fi

shot=$(pwd)/build/lunmere-screenshot.png
echo "No X display: running the saver under Xvfb for 8 seconds."
bash tests/with_xvfb.sh bash -c '
  "$1" /s & pid=$!
  sleep 8
  import -window root "$2"
  kill -TERM "$pid"; wait "$pid" || true
' run "$saver" "$shot"
echo "Screenshot written to $shot"
