#!/usr/bin/env bash
# Configures and builds one configuration into build/<name>:
#   release  RelWithDebInfo, for running the application and the benchmarks
#   test     AddressSanitizer + UndefinedBehaviorSanitizer (+ LeakSanitizer), for the tests
#   tsan     ThreadSanitizer, for the thread-heavy suites
#   fuzz     clang with libFuzzer, for the fuzz targets
# Further arguments are passed to the build tool (for example a target name).
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: build.sh release|test|tsan|fuzz [targets...]}
shift || true

args=(-G Ninja -S . -B "build/$name" -Wno-dev)
case "$name" in
    release) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_BENCHMARKS=ON) ;;
    test)    args+=(-DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=address) ;;
    tsan)    args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=thread) ;;
    fuzz)    args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_FUZZERS=ON -DORV_BUILD_TESTS=OFF
                    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    *) echo "unknown configuration: $name" >&2; exit 2 ;;
esac
# Configuring every time is quick and picks up folders that were added since the last build.
cmake "${args[@]}" >/dev/null
cmake --build "build/$name" -- "$@"
