#!/usr/bin/env bash
# Runs the application of a build folder (build/release by default) in its window. When the build's
# catalogue and search hosts are this machine (the default build settings), the local catalogue
# service of the same build serves the sample catalogue on a free port of 127.0.0.1 for as long as
# the application runs: the application trusts its certificate authority and its connections to
# those hosts go to that port (the development settings ORVALO_TRUSTED_CA_FILE and
# ORVALO_CONNECT_TO). The service expects the password and token the build was made with, so no
# secret passes through here. SIGINT or SIGTERM ends the application, then the service; the
# script exits with the application's status.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
shift || true

setting() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
catalogue=$(setting ORVCatalogHost)
search=$(setting ORVSearchHost)
local_host() { [ "${1%%:*}" = 127.0.0.1 ]; }

if ! local_host "$catalogue" || ! local_host "$search"; then
    exec "$build/app/orvalo" "$@"
fi

work=$(mktemp -d)
service_pid=""
cleanup() {
    if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

"$build/tools/orvalo-catalogue-service" >"$work/service.out" &
service_pid=$!
for _ in $(seq 1 300); do
    grep -q '^Certificate authority: ' "$work/service.out" 2>/dev/null && break
    kill -0 "$service_pid" 2>/dev/null || { echo "the catalogue service did not start" >&2; exit 1; }
    sleep 0.1
done
address=$(sed -n 's/^Catalogue service at https:\/\///p' "$work/service.out")
authority=$(sed -n 's/^Certificate authority: //p' "$work/service.out")
[ -n "$address" ] && [ -n "$authority" ] || { echo "the catalogue service did not start" >&2; exit 1; }
echo "Sample catalogue served at https://$address"

# host[:port] -> "host:port:127.0.0.1:<service port>"
redirect() { local h=${1%%:*} p=443; [ "$1" != "$h" ] && p=${1#*:}; echo "$h:$p:127.0.0.1:${address#*:}"; }
export ORVALO_TRUSTED_CA_FILE="$authority"
export ORVALO_CONNECT_TO="$(redirect "$catalogue"),$(redirect "$search")"
# The application runs in the background so that a signal to this script reaches it.
"$build/app/orvalo" "$@" &
app_pid=$!
signalled=0
trap 'signalled=1; kill -TERM "$app_pid" 2>/dev/null || true' TERM INT
status=0
wait "$app_pid" || status=$?
# A signal breaks the wait off; the application's own status follows once it has ended.
if [ "$signalled" = 1 ]; then
    status=0
    wait "$app_pid" || status=$?
fi
exit "$status"
