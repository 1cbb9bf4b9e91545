#!/usr/bin/env bash
# Builds the saver and the benchmarks and runs them under a private 1280x720 Xvfb.
#   BENCH_BASELINE=<commit> tools/bench.sh   also builds that commit in a worktree under
#   /tmp and runs its saver beside this one (preview CPU per frame, full-screen frame rate).
#   BENCH_RSS_MINUTES=30 tools/bench.sh   also watches the saver's resident memory that long.
# The benchmark driver is a python3 script (python3 is not among the build's packages).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --bench
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2

baseline_build=()
if [ -n "${BENCH_BASELINE:-}" ]; then
  base_dir=/tmp/lunmere-base-$(git rev-parse --short "$BENCH_BASELINE")
  [ -d "$base_dir" ] || git worktree add --detach "$base_dir" "$BENCH_BASELINE" >/dev/null
  cmake -S "$base_dir" -B "$base_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$base_dir/build" -j2 --target lunmere
  baseline_build=("$base_dir/build")
fi

bash tests/with_xvfb.sh python3 bench/run_bench.py build "${baseline_build[@]}"
if [ -n "${BENCH_RSS_MINUTES:-}" ]; then
  bash tests/with_xvfb.sh bash bench/rss_watch.sh build "$BENCH_RSS_MINUTES" | tail -n 1
fi
for b in build/bench/audio_*; do [ -x "$b" ] && "$b"; done
# The Windows saver under Wine against the Linux one, when the Windows build is there.
if [ -f build-win/bin/Lunmere.scr ]; then
  bash tests/with_xvfb.sh python3 bench/wine_bench.py build build-win
fi
