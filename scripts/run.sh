#!/usr/bin/env bash
# Sets up the machine, builds the application and runs it in its window with the sample catalogue
# (scripts/run-built.sh says how).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release orvalo orvalo-catalogue-service
exec bash scripts/run-built.sh build/release "$@"
