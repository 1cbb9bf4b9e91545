#!/usr/bin/env bash
# Runs a gtest program on the tests that a list of name patterns selects, and fails when a
# pattern selects none (after a rename the run would otherwise be empty and still pass).
#   tests/gtest_filter.sh PROGRAM PATTERN[:PATTERN...] [ARGS...]
set -u
program=$1 filter=$2
shift 2
IFS=: read -ra patterns <<<"$filter"
for pattern in "${patterns[@]}"; do
    listed=$("$program" --gtest_list_tests --gtest_filter="$pattern") || exit 1
    if ! grep -q '^  ' <<<"$listed"; then
        echo "gtest_filter: no test matches '$pattern'" >&2
        exit 1
    fi
done
exec "$program" --gtest_filter="$filter" "$@"
