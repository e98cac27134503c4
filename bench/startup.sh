#!/usr/bin/env bash
# Start-up of the real program against a bare Qt Widgets window with the same
# layout (startup_floor): time from exec until the window's first frame is in the
# X server, and peak RSS, under Xvfb with no window manager and no session bus.
#
#   bench/startup.sh [runs] [build dir]       (defaults: 15, build-bench)
#
# Builds nothing: configure and build first (bench/README.md). Runs alternate
# between the two programs after one warm-up run each; prints every run, the
# medians and the ratios ours/floor (goals: time <= 1.15, memory <= 1.20).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=${1:-15}
build=$(cd "${2:-$here/../build-bench}" && pwd)
program=$build/app/korvanta
floor=$build/bench/startup_floor
helper=$build/bench/window_painted
for file in "$program" "$floor" "$helper"; do
  [[ -x $file ]] || { echo "startup.sh: $file is not built" >&2; exit 1; }
done

# shellcheck source=../scripts/lib.sh
. "$here/../scripts/lib.sh"
work=$(mktemp -d)
korvanta_xvfb_pid=
cleanup() {
  korvanta_end "$korvanta_xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

korvanta_start_xvfb "$work/xvfb.log" 1280x1024x24 || exit 1
export DBUS_SESSION_BUS_ADDRESS=disabled:
# A desktop session has a private runtime directory; without one Qt warns on every start.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
unset QT_QPA_PLATFORM

measure() {  # label program
  local line
  line=$("$helper" "$2")
  echo "$1 $line" | tee -a "$work/runs"
}

measure warmup-ours "$program" >/dev/null
measure warmup-floor "$floor" >/dev/null
: >"$work/runs"
for i in $(seq "$runs"); do
  measure ours "$program"
  measure floor "$floor"
done

median() {  # label field
  grep "^$1 " "$work/runs" | sed -n "s/.*$2=\([0-9.]*\).*/\1/p" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ours_ms=$(median ours painted_ms)
floor_ms=$(median floor painted_ms)
ours_rss=$(median ours maxrss_kib)
floor_rss=$(median floor maxrss_kib)
echo
awk -v om="$ours_ms" -v fm="$floor_ms" -v orr="$ours_rss" -v fr="$floor_rss" -v n="$runs" 'BEGIN {
  printf "medians of %d runs     first painted   peak RSS\n", n
  printf "  korvanta            %8.1f ms   %7.1f MiB\n", om, orr / 1024
  printf "  floor (bare window) %8.1f ms   %7.1f MiB\n", fm, fr / 1024
  printf "  ours/floor          %8.2f      %7.2f     (goals <= 1.15, <= 1.20)\n", om / fm, orr / fr
}'
