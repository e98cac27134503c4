#!/usr/bin/env bash
# Takes the pictures of the main window in docs/: starts the built program, waits until its
# window is mapped and painted, and writes
#   screenshot.png          X11 (Xvfb), scale 1, cropped to the window;
#   screenshot-scale2.png   X11 (Xvfb) with QT_SCALE_FACTOR=2, cropped to the window;
#   screenshot-wayland.png  natively on Wayland (weston's X11 backend inside Xvfb), cropped
#                           to the window with the title bar Qt draws there.
# With --windows, the native Windows window instead, under Wine in Xvfb:
#   screenshot-windows.png            Korvanta.exe at 96 DPI (scale 1), cropped to the window;
#   screenshot-windows-scale1.5.png   Korvanta.exe at 144 DPI (scale 1.5).
# There is no window manager, so Wine's X window holds the client area only (no title bar); each
# scale runs in a copy of the build's Wine prefix with its own LogPixels, the prefix itself is left
# as it was.
# Builds nothing: run scripts/setup.sh (or any build into build/) first, or for --windows the
# windows preset's Korvanta target (README, "Windows").
# Usage: scripts/screenshot.sh [program] [output-dir]
#        scripts/screenshot.sh --windows [Korvanta.exe] [output-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The Windows pictures: Korvanta.exe in a copy of the prefix whose LogPixels is the DPI asked for.
windows_pictures() {
  local program=$1 outdir=$2
  [[ -f $program ]] || { echo "No program at $program: build the windows preset's Korvanta first." >&2; exit 1; }
  for tool in Xvfb xwininfo import compare identify; do
    command -v "$tool" >/dev/null ||
      { echo "Missing $tool (packages xvfb, x11-utils, imagemagick)." >&2; exit 1; }
  done
  mkdir -p "$outdir"
  program=$(realpath "$program")
  outdir=$(realpath "$outdir")
  # The build's prefix, made if missing (Wine settings: scripts/wine-env.sh).
  # shellcheck source=wine-env.sh
  . "$root/scripts/wine-env.sh" "$root/build-windows/wine"
  local base=$WINEPREFIX
  # Globals: the trap runs after this function has returned.
  work=$(mktemp -d) xvfb=
  # Any program still running in a copy of the prefix ends with that copy's server.
  trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; [[ -n $xvfb ]] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
  [[ -s $work/display ]] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  export DISPLAY=:$(head -n1 "$work/display")

  local dpi output pid id
  for dpi in 96 144; do
    output=$outdir/screenshot-windows.png
    [[ $dpi == 144 ]] && output=$outdir/screenshot-windows-scale1.5.png
    rm -rf "$work/prefix"
    cp -a "$base" "$work/prefix"
    export WINEPREFIX=$work/prefix
    # Wine 8 takes the system DPI from here (an older prefix's HKCC\Software\Fonts is copied here once).
    wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver -w
    wine64 "$program" >/dev/null 2>&1 & pid=$!
    id=""
    for _ in $(seq 1 300); do           # up to 30 s: a fresh copy of a prefix starts slowly
      kill -0 "$pid" 2>/dev/null || { echo "Korvanta.exe ended before its window was shown." >&2; exit 1; }
      id=$(xwininfo -root -tree 2>/dev/null | awk '/"Korvanta[^"]*": \(/ { print $1; exit }')
      if [[ -n "$id" ]] && xwininfo -id "$id" | grep -q "Map State: IsViewable"; then
        break
      fi
      id=""
      sleep 0.1
    done
    [[ -n "$id" ]] || { echo "No window appeared." >&2; exit 1; }
    # Painted: the picture holds more than the background and is the same twice 0.5 s apart.
    import -window "$id" "$work/before.png"
    for _ in $(seq 1 40); do
      sleep 0.5
      import -window "$id" "$work/after.png"
      if [[ $(identify -format %k "$work/after.png") -gt 1 ]] &&
         [[ $(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true) == 0 ]]; then
        break
      fi
      mv "$work/after.png" "$work/before.png"
    done
    [[ -f $work/after.png ]] || { echo "The window was never painted." >&2; exit 1; }
    mv "$work/after.png" "$output"
    wineserver -k
    wait "$pid" 2>/dev/null || true
    echo "Wrote $output ($(identify -format %wx%h "$output"), $dpi DPI)"
  done
}

if [[ ${1:-} == --windows ]]; then
  windows_pictures "${2:-$root/build-windows/win/Korvanta.exe}" "${3:-$root/docs}"
  exit 0
fi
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
