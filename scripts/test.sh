#!/usr/bin/env bash
# Sets everything up (packages, build) and runs every test: the Linux suite, then the Windows build's tests under
# Wine (scripts/windows-test.sh, which ends with "windows: N passed, M failed").
# Usage: scripts/test.sh [preset]     (default: default; CI passes ci, which makes warnings errors)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-default}
"$root/scripts/setup.sh" "$preset"
# Headless runs must not start a session bus that outlives them.
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-disabled:}
cd "$root"
ctest --preset "$preset" -j"$(nproc)"
bash "$root/scripts/windows-test.sh"
