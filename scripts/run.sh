#!/usr/bin/env bash
# Installs what building and running the program needs (scripts/packages-run.txt), builds the program alone
# (preset "run", no tests) and starts the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" run
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  cat >&2 <<MSG
Korvanta is built ($root/build/app/korvanta), but this machine has no display to show its window
(neither DISPLAY nor WAYLAND_DISPLAY is set).
To run it under a virtual X server instead:
    xvfb-run -a bash scripts/run.sh
MSG
  exit 1
fi
exec "$root/build/app/korvanta"
