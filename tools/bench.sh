#!/usr/bin/env bash
# Builds the saver and the benchmarks and runs them under a private 1280x720 Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2
bash tests/with_xvfb.sh python3 bench/run_bench.py build
for b in build/bench/audio_*; do [ -x "$b" ] && "$b"; done
# The Windows saver under Wine against the Linux one, when the Windows build is there.
if [ -f build-win/bin/Lunmere.scr ]; then
  bash tests/with_xvfb.sh python3 bench/wine_bench.py build build-win
fi
