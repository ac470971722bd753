#!/usr/bin/env bash
# Sets up the machine, builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them all, then runs the thread-heavy suites under ThreadSanitizer and every fuzz target for
# a few seconds. Exits non-zero when a test fails. Extra arguments go to the first ctest run (for
# example -L core), and then only that run happens.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp

# A test that fails is run again, up to twice: some suites drive real sockets, audio threads and
# worker queues against the manual clock and can miss a deadline on a loaded machine. A test that
# fails three times fails the run.
retry=(--repeat until-pass:3)

bash scripts/build.sh test
(cd build/test && ctest --output-on-failure -j "$jobs" "${retry[@]}" "$@")

if [ $# -eq 0 ]; then
    bash scripts/build.sh tsan
    (cd build/tsan && ctest --output-on-failure -j "$(( (jobs + 1) / 2 ))" "${retry[@]}" -L tsan)

    # Every fuzz target for a few seconds, from its seed corpus and with its dictionary when it
    # has them; the inputs it finds go to a temporary folder, a crashing input to build/fuzz/.
    bash scripts/build.sh fuzz
    for target in build/fuzz/fuzz/*_fuzzer; do
        [ -x "$target" ] || continue
        name=$(basename "$target")
        work=$(mktemp -d)
        args=(-max_total_time=5 -artifact_prefix=build/fuzz/ "$work")
        if [ -f "fuzz/$name.dict" ]; then args=(-dict="fuzz/$name.dict" "${args[@]}"); fi
        if [ -d "fuzz/corpus/$name" ]; then args+=("fuzz/corpus/$name"); fi
        if ! "$target" "${args[@]}" >"$work.log" 2>&1; then
            tail -n 50 "$work.log"
            echo "fuzz target $name failed" >&2
            exit 1
        fi
        echo "fuzz: $name $(grep -o 'Done [0-9]* runs' "$work.log")"
        rm -rf "$work" "$work.log"
    done
fi
