#!/usr/bin/env bash
# Takes a picture of the main window: starts the built program under a virtual X server,
# waits until its window is mapped and painted, and writes docs/screenshot.png cropped to
# the window. Builds nothing: run scripts/setup.sh (or any build into build/) first.
# Usage: scripts/screenshot.sh [program] [output.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/app/korvanta}
output=${2:-$root/docs/screenshot.png}

if [[ ! -x "$program" ]]; then
  echo "No program at $program: build it first (scripts/setup.sh)." >&2
  exit 1
fi
for tool in xvfb-run xwininfo import; do
  command -v "$tool" >/dev/null || { echo "Missing $tool (packages xvfb, x11-utils, imagemagick)." >&2; exit 1; }
done
mkdir -p "$(dirname "$output")"

# Without a session bus Qt may start one that outlives the program.
export DBUS_SESSION_BUS_ADDRESS=disabled:
export PROGRAM=$program OUTPUT=$output

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  "$PROGRAM" & pid=$!
  trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true" EXIT
  id=""
  for _ in $(seq 1 100); do          # up to 10 s for the window to be mapped
    kill -0 "$pid" 2>/dev/null || { echo "The program ended before its window was shown." >&2; exit 1; }
    id=$(xwininfo -root -tree 2>/dev/null | awk "/\"Korvanta[^\"]*\"/ { print \$1; exit }")
    if [[ -n "$id" ]] && xwininfo -id "$id" | grep -q "Map State: IsViewable"; then
      break
    fi
    id=""
    sleep 0.1
  done
  [[ -n "$id" ]] || { echo "No window appeared." >&2; exit 1; }
  sleep 1                             # let the first frame reach the X server
  import -window "$id" "$OUTPUT"
'
echo "Wrote $output"
