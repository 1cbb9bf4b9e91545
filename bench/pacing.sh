#!/usr/bin/env bash
# The pacing benchmark: builds the previous landing (the commit before paint pacing, or the
# commit given) as the unpaced saver, then runs bench/pacing_bench.py under a private Xvfb.
#   bash bench/pacing.sh [build-dir] [commit]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
base=${2:-$(git log --diff-filter=A --format=%H -- platform/x11/paint_pacing.cpp | tail -n1)^}
work=$(mktemp -d "${TMPDIR:-/tmp}/lunmere-unpaced.XXXXXX")
trap 'git worktree remove --force "$work/src" >/dev/null 2>&1; rm -rf "$work"' EXIT
git worktree add --detach "$work/src" "$base" >/dev/null
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$work/src" -B "$work/src/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUNMERE_TESTS=OFF \
    "${launcher[@]}" >/dev/null
cmake --build "$work/src/build" -j2 --target lunmere >/dev/null
bash tests/with_xvfb.sh python3 bench/pacing_bench.py "$build" "$work/src/build/bin/lunmere"
