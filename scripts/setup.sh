#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent: runs apt-get update only when something is missing, and says nothing when all is there.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
    # libraries
    libcurl4-openssl-dev nlohmann-json3-dev libplist-dev libicu-dev libmpg123-dev
    libcairo2-dev zlib1g-dev libpango1.0-dev fonts-liberation2 fonts-dejavu-core libjpeg-dev
    libsdl2-dev libcpp-httplib-dev libssl-dev libmp3lame-dev libsystemd-dev
    # opening web addresses in the desktop's browser
    xdg-utils
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev openssl curl mpg123 iproute2 dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
