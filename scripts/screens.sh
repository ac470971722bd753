#!/usr/bin/env bash
# Sets up the machine, builds the tour of the application (into build/release, or the build folder
# given) and takes it: the application runs without a display against a local catalogue service
# with the sample catalogue, driven by the mouse and the keyboard as a person would, and its
# screens are written at scale 2 into docs/screens/<name>.png (or the folder given second).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
folder=${2:-docs/screens}

bash scripts/setup.sh
if [ -f "$build/CMakeCache.txt" ]; then
    cmake --build "$build" --target orvalo-tour
else
    case "$build" in
        build/release|build/test|build/tsan) bash scripts/build.sh "${build#build/}" orvalo-tour ;;
        *) echo "$build is not a build folder" >&2; exit 2 ;;
    esac
fi
exec "$build/app/orvalo-tour" "$folder"
