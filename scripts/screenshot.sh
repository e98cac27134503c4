#!/usr/bin/env bash
# Takes the pictures of the main window in docs/: starts the built program, waits until its
# window is mapped and painted, and writes
#   screenshot.png          X11 (Xvfb), scale 1, cropped to the window;
#   screenshot-scale2.png   X11 (Xvfb) with QT_SCALE_FACTOR=2, cropped to the window;
#   screenshot-wayland.png  natively on Wayland (weston's X11 backend inside Xvfb), cropped
#                           to the window with the title bar Qt draws there.
# Builds nothing: run scripts/setup.sh (or any build into build/) first.
# Usage: scripts/screenshot.sh [program] [output-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/app/korvanta}
outdir=${2:-$root/docs}

if [[ ! -x "$program" ]]; then
  echo "No program at $program: build it first (scripts/setup.sh)." >&2
  exit 1
fi
for tool in xvfb-run xwininfo import weston weston-debug; do
  command -v "$tool" >/dev/null ||
    { echo "Missing $tool (packages xvfb, x11-utils, imagemagick, weston)." >&2; exit 1; }
done
mkdir -p "$outdir"

# Without a session bus Qt may start one that outlives the program.
export DBUS_SESSION_BUS_ADDRESS=disabled:
export PROGRAM=$program

# The X11 pictures: the window's own X window, so no frame (there is no window manager).
x11_picture() {
  local scale=$1 output=$2
  SCALE=$scale OUTPUT=$output xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    QT_SCALE_FACTOR=$SCALE "$PROGRAM" & pid=$!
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
}

# The Wayland picture: weston shows its output in an X window; the program's surface is
# found in weston's scene graph and cut out of that.
wayland_picture() {
  local output=$1
  # The X pointer rests in the middle of the screen, which weston would draw it at: a
  # screen twice the size of weston's window keeps it out of the picture.
  OUTPUT=$output xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
    set -euo pipefail
    work=$(mktemp -d)
    export XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=korvanta-shot
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    printf "[core]\nidle-time=0\n[shell]\npanel-position=none\nbackground-color=0xff3a6ea5\n[input-method]\npath=/bin/true\n" >"$work/weston.ini"
    weston --backend=x11-backend.so --use-pixman --width=640 --height=560 --socket="$WAYLAND_DISPLAY" \
      --config="$work/weston.ini" --debug >"$work/weston.log" 2>&1 & weston=$!
    pid=""
    trap "kill \$pid $weston 2>/dev/null || true; wait \$pid $weston 2>/dev/null || true; rm -rf $work" EXIT
    for _ in $(seq 1 100); do [[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] && break; sleep 0.1; done
    env -u DISPLAY QT_QPA_PLATFORM=wayland "$PROGRAM" & pid=$!
    geometry=""
    for _ in $(seq 1 100); do
      geometry=$(weston-debug scene-graph 2>/dev/null | awk -v pid="$pid" "
        /^\t*View / { mine = index(\$0, \"role xdg_toplevel, PID \" pid \",\") }
        mine && /position:/ { gsub(/[(),>-]/, \" \"); printf \"%dx%d+%d+%d\", \$4 - \$2, \$5 - \$3, \$2, \$3; exit }")
      [[ -n $geometry ]] && break
      sleep 0.1
    done
    [[ -n $geometry ]] || { echo "No window appeared on weston." >&2; exit 1; }
    sleep 1
    wid=$(xwininfo -root -tree | awk "/\"Weston Compositor/ { print \$1; exit }")
    import -window "$wid" -crop "$geometry" +repage "$OUTPUT"
  '
  echo "Wrote $output"
}

x11_picture 1 "$outdir/screenshot.png"
x11_picture 2 "$outdir/screenshot-scale2.png"
wayland_picture "$outdir/screenshot-wayland.png"
