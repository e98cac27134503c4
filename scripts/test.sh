#!/usr/bin/env bash
# Sets everything up (packages, build) and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" "$root/build"
# Headless runs must not start a session bus that outlives them.
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-disabled:}
cd "$root/build"
ctest --output-on-failure --no-tests=error -j"$(nproc)"
