#!/usr/bin/env bash
# Start-up of the native window under Wine: Korvanta.exe against BareWindow.exe (the same controls,
# none of the tool's code), side by side in one run, from CreateProcess to the first painted window.
#
#   bench/windows/startup.sh [runs]          (default 15 runs of each)
#
# Builds what it needs (the Windows dependencies, then the windows preset with KORVANTA_BUILD_BENCH=ON,
# target StartupLauncher and the two programs), starts its own Xvfb, makes the Wine prefix if missing
# (scripts/wine-env.sh), starts each program twice to warm Wine up (the first start of a prefix loads
# and caches far more than any later one) and runs StartupLauncher.exe, which prints every run, the
# medians and the ratio (goal <= 1.20). Packages: scripts/packages.txt (mingw-w64, wine64, xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-15}
build=$root/build-windows

# An already built folder may be given; otherwise the script builds one or finds it built.
KORVANTA_WINDOWS_DEPS=${KORVANTA_WINDOWS_DEPS:-$(bash "$root/scripts/windows-deps.sh")}
export KORVANTA_WINDOWS_DEPS
cd "$root"
cmake --preset windows -DKORVANTA_BUILD_BENCH=ON > /dev/null
cmake --build --preset windows -j2 --target StartupLauncher

# shellcheck source=../../scripts/lib.sh
. "$root/scripts/lib.sh"
work=$(mktemp -d)
korvanta_xvfb_pid=
cleanup() {
  # Wine's server first (it needs the display until its services end), then the X server.
  # The launcher waited for every program it started; the prefix's services end by themselves.
  [[ -n ${WINEPREFIX:-} ]] && timeout 30 wineserver -w 2>/dev/null || true
  korvanta_end "$korvanta_xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

korvanta_start_xvfb "$work/xvfb.log" 1280x1024x24 || exit 1

# shellcheck source=../../scripts/wine-env.sh
. "$root/scripts/wine-env.sh" "$build/wine"
# The launcher and both programs run in one wineserver session, kept up between the runs: each run
# then measures a program's own start, not the server's.
wine64 "$build/bench/windows/StartupLauncher.exe" "$runs" \
  "$(korvanta_wine_path "$build/win/Korvanta.exe")" "$(korvanta_wine_path "$build/bench/windows/BareWindow.exe")" 2
