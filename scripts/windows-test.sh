#!/usr/bin/env bash
# The Windows build and its tests under Wine, in one go: the dependencies (built once, then cached), the
# windows preset's configure and build, then ctest in the private Wine prefix of scripts/wine-env.sh.
# Usage: scripts/windows-test.sh        (packages: scripts/packages.txt; KORVANTA_WINDOWS_DEPS_CACHE as for
#                                         scripts/windows-deps.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

KORVANTA_WINDOWS_DEPS=$(bash scripts/windows-deps.sh)
export KORVANTA_WINDOWS_DEPS
cmake --preset windows > /dev/null
cmake --build --preset windows -j"$(nproc)"
# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh
ctest --preset windows
