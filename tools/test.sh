#!/usr/bin/env bash
# Builds everything and runs every test twice: a normal build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash tools/setup.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2
# The Windows saver (cross-built; its tests run under Wine within the suite below).
bash tools/build-windows.sh
# The X server tests run beside each other on a shared machine: a test that fails is run
# once more before it counts as failed (ctest still lists the first failure).
ctest --test-dir build --output-on-failure -j2 --timeout 600 --repeat until-pass:2

# Leaks inside the system's GL, X and engine libraries are theirs, not ours.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DLUNMERE_SANITIZE=ON >/dev/null
cmake --build build-asan -j2
ctest --test-dir build-asan --output-on-failure -j2 --timeout 900 --repeat until-pass:2
