#!/usr/bin/env bash
# Builds everything and runs every test twice: a normal build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash tools/setup.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2
# The Windows saver (cross-built; its tests run under Wine within the suites below).
bash tools/build-windows.sh
# Unit tests, the sound library and the data files get one run: an intermittent fault shows.
failed=0
ctest --test-dir build --output-on-failure -j2 --timeout 600 -LE xserver || failed=1
# The tests under an X server of their own run beside each other on a shared machine: one
# that fails is run once more before it counts as failed (ctest still lists the first failure).
ctest --test-dir build --output-on-failure -j2 --timeout 600 -L xserver --repeat until-pass:2 || failed=1
[ "$failed" = 0 ] || { echo "test: the normal build has failing tests" >&2; exit 1; }

# Leaks inside the system's GL, X and engine libraries are theirs, not ours.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DLUNMERE_SANITIZE=ON >/dev/null
cmake --build build-asan -j2
# No second try here: whatever the sanitizers find counts the first time.
ctest --test-dir build-asan --output-on-failure -j2 --timeout 900
