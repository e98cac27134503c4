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
# shellcheck source=lib.sh
. "$root/scripts/lib.sh"

# The id of the mapped window of PID (called WHAT), waited for SECONDS; else the script ends saying why.
mapped_window() {
  local pid=$1 seconds=$2 what=$3 id status=0
  id=$(korvanta_wait_for_window "$pid" "$seconds") || status=$?
  case $status in
    0) echo "$id" ;;
    2) echo "$what ended before its window was shown." >&2; exit 1 ;;
    *) echo "No window appeared." >&2; exit 1 ;;
  esac
}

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
  work=$(mktemp -d) korvanta_xvfb_pid=
  # Any program still running in a copy of the prefix ends with that copy's server.
  trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; korvanta_end "$korvanta_xvfb_pid"; rm -rf "$work"' EXIT
  korvanta_start_xvfb "$work/xvfb.log" 1280x1024x24 || exit 1

  local dpi output pid id
  for dpi in 96 144; do
    output=$outdir/screenshot-windows.png
    [[ $dpi == 144 ]] && output=$outdir/screenshot-windows-scale1.5.png
    rm -rf "$work/prefix"
    cp -a "$base" "$work/prefix"
    export WINEPREFIX=$work/prefix
    korvanta_set_wine_dpi "$WINEPREFIX" "$dpi"
    wine64 "$program" >/dev/null 2>&1 & pid=$!
    id=$(mapped_window "$pid" 30 Korvanta.exe)   # a fresh copy of a prefix starts slowly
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
for tool in Xvfb xwininfo import weston weston-debug; do
  command -v "$tool" >/dev/null ||
    { echo "Missing $tool (packages xvfb, x11-utils, imagemagick, weston)." >&2; exit 1; }
done
mkdir -p "$outdir"

# Without a session bus Qt may start one that outlives the program.
export DBUS_SESSION_BUS_ADDRESS=disabled:

# Each picture in a subshell of its own, with its own X server, ended with everything it started.
# The X11 pictures: the window's own X window, so no frame (there is no window manager).
x11_picture() (
  local scale=$1 output=$2 pid id
  work=$(mktemp -d) korvanta_xvfb_pid='' pid=''
  trap 'korvanta_end "$pid" "$korvanta_xvfb_pid"; rm -rf "$work"' EXIT
  korvanta_start_xvfb "$work/xvfb.log" 1280x1024x24 || exit 1
  QT_SCALE_FACTOR=$scale "$program" & pid=$!
  id=$(mapped_window "$pid" 10 "The program")
  sleep 1                             # let the first frame reach the X server
  import -window "$id" "$output"
  echo "Wrote $output"
)

# The Wayland picture: weston shows its output in an X window; the program's surface is
# found in weston's scene graph and cut out of that.
wayland_picture() (
  local output=$1 pid view="" wid
  work=$(mktemp -d) korvanta_xvfb_pid='' korvanta_weston_pid='' pid=''
  trap 'korvanta_end "$pid" "$korvanta_weston_pid" "$korvanta_xvfb_pid"; rm -rf "$work"' EXIT
  # The X pointer rests in the middle of the screen, which weston would draw it at: a
  # screen twice the size of weston's window keeps it out of the picture.
  korvanta_start_xvfb "$work/xvfb.log" 1600x1200x24 || exit 1
  korvanta_start_weston "$work" korvanta-shot --backend=x11-backend.so --use-pixman --width=640 --height=560 ||
    { cat "$work/weston.log" >&2; echo "weston did not start" >&2; exit 1; }
  env -u DISPLAY QT_QPA_PLATFORM=wayland "$program" & pid=$!
  for _ in $(seq 1 100); do
    view=$(korvanta_weston_view "$pid") && break
    sleep 0.1
  done
  [[ -n $view ]] || { echo "No window appeared on weston." >&2; exit 1; }
  sleep 1
  read -r x0 y0 x1 y1 _ <<<"$view"
  wid=$(xwininfo -root -tree | awk '/"Weston Compositor/ { print $1; exit }')
  import -window "$wid" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage "$output"
  echo "Wrote $output"
)

x11_picture 1 "$outdir/screenshot.png"
x11_picture 2 "$outdir/screenshot-scale2.png"
wayland_picture "$outdir/screenshot-wayland.png"
