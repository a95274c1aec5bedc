#!/usr/bin/env bash
# Runs the end-to-end tests with every run of the program under valgrind's memcheck: an invalid
# read or write, a jump on uninitialised memory or a leak makes the program exit with status 99
# and print valgrind's report on standard error, which fails the test that ran it. Not part of
# the default test run (it is slow); the build is the debug preset's, without sanitizers and
# linked dynamically, so that memcheck can take over malloc and free.
#
#   tests/memcheck.sh [extra gtest filter, default: every end-to-end suite]
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind is not installed (apt-get install valgrind)" >&2
  exit 1
fi

cmake --preset debug >/dev/null
cmake --build --preset debug -j2

# The parallel-runs test only repeats what the single runs show, a thousand times over.
filter=${1:-'Run.*:Gateway.*:Mail.*:Pages/Golden.*:BadInput.*'}
export LUMIVERT_TEST_WRAPPER="valgrind --quiet --error-exitcode=99 --leak-check=full \
--errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible"
build/debug/tests/lumivert_tests --gtest_filter="$filter"
