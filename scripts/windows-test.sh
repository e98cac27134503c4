#!/usr/bin/env bash
# The Windows build and its tests under Wine, in one go: the dependencies (built once, then cached), the
# windows preset's configure and build, then ctest in the private Wine prefix of scripts/wine-env.sh, and one
# line that counts the test cases of every program: "windows: N passed, M failed" (fails when M > 0 or N = 0),
# then the zip's path and size.
# The exchange tests need the Linux build's peer server (build/tests/windows_peer_server): scripts/test.sh
# builds it first. The window's tests need an X display: an Xvfb of this script's own, stopped at exit.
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
# The prefix of the tests at 144 DPI, beside the usual one (tests/windows/run-exchange.sh --dpi 144).
korvanta_make_wine_prefix "$WINEPREFIX-dpi144" 144
# Xvfb picks a free display and writes its number once it accepts clients.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$display_file" > /dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2> /dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
  [[ -s $display_file ]] && break
  kill -0 "$xvfb_pid" 2> /dev/null || { echo "windows-test: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -s $display_file ]] || { echo "windows-test: Xvfb named no display" >&2; exit 1; }
DISPLAY=:$(< "$display_file")
export DISPLAY
results=build-windows/gtest-results
rm -rf "$results"
mkdir -p "$results"
# ctest leaves an earlier run's list of failures in place when every test passes.
rm -f build-windows/Testing/Temporary/LastTestsFailed.log
status=0
ctest --preset windows || status=$?

# Every program's gtest report, and a program that failed in ctest without a failure in its report as one.
read -r passed failed < <(python3 - "$results" build-windows <<'PY'
import glob, os, sys, xml.etree.ElementTree as ET
results, build = sys.argv[1], sys.argv[2]
passed = failed = 0
# Programs whose report names a failure; one that failed in ctest without saying so in its report (it crashed,
# never started, or hung after writing it) counts as one failure more.
failing = set()
for report in glob.glob(os.path.join(results, "*.xml")):
    program = os.path.splitext(os.path.basename(report))[0]
    for case in ET.parse(report).getroot().iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
            failing.add(program)
        elif case.get("result", "completed") == "completed" and case.get("status", "run") == "run":
            passed += 1
last = os.path.join(build, "Testing", "Temporary", "LastTestsFailed.log")
if os.path.exists(last):
    for line in open(last):
        name = line.strip().split(":", 1)[-1]
        if name.startswith("windows.") and name[len("windows."):] not in failing:
            failed += 1
print(passed, failed)
PY
)
echo "windows: $passed passed, $failed failed"

# The Windows download the build made (packaging/windows/).
for zip in build-windows/Korvanta-*-win64.zip; do
  if [[ -f $zip ]]; then echo "windows zip: $root/$zip, $(stat -c %s "$zip") bytes"; fi
done
((status == 0 && failed == 0 && passed > 0))
