#!/usr/bin/env bash
# Builds the saver and the benchmarks and runs them under a private 1280x720 Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --bench
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2
bash tests/with_xvfb.sh python3 bench/run_bench.py build
for b in build/bench/audio_*; do [ -x "$b" ] && "$b"; done
