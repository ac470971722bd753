#!/usr/bin/env bash
# Sets up the machine, builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them all, then runs the thread-heavy suites under ThreadSanitizer. Exits non-zero when a
# test fails. Extra arguments go to the first ctest run (for example -L core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

bash scripts/build.sh test
(cd build/test && ctest --output-on-failure -j "$jobs" "$@")

if [ $# -eq 0 ]; then
    bash scripts/build.sh tsan
    (cd build/tsan && ctest --output-on-failure -j "$jobs" -L tsan)
fi
