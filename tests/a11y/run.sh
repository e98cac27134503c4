#!/usr/bin/env bash
# Runs the accessibility checks against the real program the way a screen reader meets
# it: a virtual X server with a window manager, a session bus of its own with the AT-SPI
# bus and registry on it, and the program with Qt's AT-SPI bridge switched on. DRIVER is
# the test script beside this one that starts the program and checks it.
# Usage: tests/a11y/run.sh DRIVER PROGRAM [CHECK...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
driver=$1
shift

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    # Not our children (the daemons fork): wait for them by polling.
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/lib.sh
. "$here/../../scripts/lib.sh"
korvanta_start_xvfb "$work/xvfb.log" 1024x768x24 || exit 1
pids+=("$korvanta_xvfb_pid")

# A session bus of our own; the AT-SPI bus launcher is started on it by activation.
bus=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>"$work/dbus.log")
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
pids+=("$(sed -n 2p <<<"$bus")")
export NO_AT_BRIDGE=0 GTK_A11Y=none
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
pids+=($!)
# A window mapped before the window manager manages the screen is never given the focus:
# start openbox and wait until it has announced itself on the root window. Under load it
# can fail to reach a just-started server; start it again then.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for _ in 1 2 3; do
  openbox --sm-disable >>"$work/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 1 200); do
    wm_ready && break
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.05
  done
  wm_ready && break
  kill "$wm" 2>/dev/null || true
  sleep 0.2
done
pids+=("$wm")
wm_ready || { echo "openbox did not start" >&2; cat "$work/openbox.log" >&2; exit 1; }

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_QPA_PLATFORM=xcb
status=0
/usr/bin/python3 "$here/$driver" "$@" || status=$?
if ((status != 0 && status != 77)); then
  for log in "$work"/*.log; do echo "--- $(basename "$log")"; tail -n 20 "$log"; done >&2
fi
exit "$status"
