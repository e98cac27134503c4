#!/usr/bin/env bash
# Renders icons/korvanta.svg to the PNG sizes the hicolor theme and the window icon use. Run it after
# changing the SVG and commit the PNGs: the build only copies them, so it needs no SVG renderer.
#
#   cmake --build build --target korvanta_icons    the sizes of cmake/Identity.cmake (KORVANTA_ICON_SIZES)
#   make-icons.sh SIZE...                           those sizes
#
# Needs rsvg-convert (librsvg2-bin) or, failing that, ImageMagick's convert.
set -euo pipefail
(($#)) || { echo "usage: make-icons.sh SIZE... (or: cmake --build build --target korvanta_icons)" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
svg=$here/icons/korvanta.svg

for size in "$@"; do
  [[ $size =~ ^[1-9][0-9]*$ ]] || { echo "make-icons.sh: '$size' is no size in pixels" >&2; exit 2; }
  out=$here/icons/korvanta-$size.png
  if command -v rsvg-convert >/dev/null; then
    rsvg-convert --width "$size" --height "$size" --output "$out" "$svg"
  elif [[ -x /usr/bin/convert ]]; then
    /usr/bin/convert -background none -density 384 "$svg" -resize "${size}x${size}" "PNG32:$out"
  else
    echo "make-icons.sh: needs rsvg-convert (librsvg2-bin) or ImageMagick's convert" >&2
    exit 1
  fi
  echo "$out"
done
