#!/usr/bin/env bash
# Sets up the machine, builds the application and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release orvalo
exec build/release/app/orvalo "$@"
