#!/usr/bin/env bash
# The real program on a real Wayland compositor (weston), through Qt's Wayland platform
# plugin and with no X server in its environment.
#
#   smoke.sh window PROGRAM [SCALE]   headless weston (output scale SCALE, default 1): the
#                                     window maps as the program's own xdg_toplevel, its
#                                     content is 409 x 401, and its size is fixed.
#   smoke.sh clipboard PROGRAM        weston's X11 backend inside Xvfb, which gives it a
#                                     seat: paste with 粘贴 and Ctrl+V from the Wayland
#                                     clipboard (set by wl-copy), copy with Ctrl+C (read by
#                                     wl-paste), then close with 退出.
#   smoke.sh secret WINDOW            the same seat, with the test window (clipboard_window:
#                                     the program on a loopback endpoint, driven from its
#                                     standard input): after 复制Token the Wayland clipboard
#                                     offers the token whole and the secret mark beside it
#                                     (wl-paste --list-types, -t x-kde-passwordManagerHint).
#
# Each run has its own XDG_RUNTIME_DIR and compositor socket and ends every process it
# started. The compositor is asked for its scene graph through weston-debug (hence
# --debug); the program's own protocol messages come from WAYLAND_DEBUG.
set -euo pipefail

mode=${1:?usage: smoke.sh window|clipboard|secret PROGRAM [SCALE]}
program=${2:?usage: smoke.sh window|clipboard|secret PROGRAM [SCALE]}
scale=${3:-1}
# The window's caption, as cmake/Identity.cmake makes it; CTest hands it over (tests/wayland.cmake).
title=${KORVANTA_WINDOW_TITLE:?not set: run this through ctest (-L wayland)}

fail() {
  echo "FAIL: $*" >&2
  # What the program said, without its protocol trace.
  [[ -f ${work:-}/program.log ]] && grep -v '^\[' "$work/program.log" | tail -40 >&2
  exit 1
}
for tool in weston weston-debug wl-copy wl-paste; do
  command -v "$tool" >/dev/null || fail "missing $tool (packages weston, wl-clipboard)"
done
[[ -x "$program" ]] || fail "no program at $program"
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"

# WAYLAND_DEBUG's lines name an object as interface, separator, id ("xdg_toplevel@12" before
# libwayland 1.23, "xdg_toplevel#12" since): the protocol content is matched, the separator is not.
# Prints the matching "interface?id.request" parts of the program's trace.
traced() {
  local interface=$1 request=$2
  grep -oE "\b${interface}[@#][0-9]+\.${request}" "$work/program.log"
}

# The clipboard runs need an X server for weston's X11 backend.
seat=""
[[ $mode == clipboard || $mode == secret ]] && seat=1
if [[ -n $seat ]]; then
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null || fail "missing Xvfb or xdotool"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/korvanta-wayland.XXXXXX")
export DBUS_SESSION_BUS_ADDRESS=disabled:
korvanta_xvfb_pid="" korvanta_weston_pid="" app_pid="" copy_pids=()
cleanup() {
  # wl-copy serves the selection until another one replaces it; kept in the foreground
  # so that its id is known.
  korvanta_end "$app_pid" "${copy_pids[@]}" "$korvanta_weston_pid" "$korvanta_xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
if [[ -n $seat ]]; then
  korvanta_start_xvfb "$work/xvfb.log" 1024x768x24 || fail "Xvfb did not start"
fi

# Runs "$@" every 0.1 s until it succeeds or `seconds` pass.
poll() {
  local seconds=$1; shift
  local tries=$((seconds * 10))
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

backend=(--backend=headless-backend.so --width=1024 --height=768 --scale="$scale")
[[ -n $seat ]] && backend=(--backend=x11-backend.so --use-pixman --width=800 --height=600)
korvanta_start_weston "$work" korvanta-smoke "${backend[@]}" ||
  { cat "$work/weston.log" >&2; fail "weston did not open its socket"; }

# Natively on Wayland: no X display is even named to the program. The test window is driven
# through pipes: a command a line in, an answer a line out once it is done.
if [[ $mode == secret ]]; then
  mkfifo "$work/window.in" "$work/window.out"
  env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$program" \
    <"$work/window.in" >"$work/window.out" 2>"$work/program.log" &
  app_pid=$!
  exec {window_in}>"$work/window.in" {window_out}<"$work/window.out"
else
  env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$program" 2>"$work/program.log" &
  app_pid=$!
fi

# The program's view in the compositor's scene graph, as "x0 y0 x1 y1 ox0 oy0 ox1 oy1":
# the whole surface (with the decoration Qt draws) and its opaque content.
view=""
find_view() {
  kill -0 "$app_pid" 2>/dev/null || { tail -20 "$work/program.log" >&2; fail "the program ended"; }
  view=$(korvanta_weston_view "$app_pid" "$title")
}
poll 20 find_view || fail "no window titled $title appeared"
read -r x0 y0 x1 y1 ox0 oy0 ox1 oy1 <<<"$view"
echo "window: surface ($x0,$y0)-($x1,$y1), content ($ox0,$oy0)-($ox1,$oy1)"

content_w=$((ox1 - ox0)) content_h=$((oy1 - oy0))
[[ $content_w -eq 409 && $content_h -eq 401 ]] || fail "content is ${content_w}x${content_h}, not 409x401"
# Fixed size: the smallest and the largest size the program allows are one and the same.
traced xdg_toplevel 'set_min_size\(409, 401\)' >/dev/null || fail "no minimum size 409x401"
traced xdg_toplevel 'set_max_size\(409, 401\)' >/dev/null || fail "no maximum size 409x401"
if [[ $scale != 1 ]]; then
  # Drawn at the output's scale: buffers of twice the pixels for the same 409 x 401.
  traced wl_surface "set_buffer_scale\\($scale\\)" >/dev/null ||
    fail "the program does not draw at the output scale $scale"
fi

if [[ $mode == window ]]; then
  echo "PASS: window ($scale)"
  exit 0
fi

# Weston's window on the X server has the keyboard, which weston hands to the program's window.
wid=$(xwininfo -root -tree | awk '/"Weston Compositor/ { print $1; exit }')
[[ -n $wid ]] || fail "no weston window on the X server"
xdotool windowfocus --sync "$wid"

# The window's status once it has ended; fails unless that is within 10 s and with 0.
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
expect_normal_end() {
  poll 10 ended || fail "the program did not end after 退出"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [[ $status -eq 0 ]] || fail "the program ended with status $status"
}

if [[ $mode == secret ]]; then
  # The answers: "ready TOKEN" once the token has come from the loopback endpoint, then one
  # a command.
  answer() {
    read -r -t 30 -u "$window_out" line || fail "the window did not answer \"$1\" within 30 s"
    [[ $line == "$1"* ]] || fail "the window answered \"$line\", not \"$1\""
  }
  answer "ready "
  token=${line#ready }

  echo copy >&"$window_in"
  answer copied
  types=$(wl-paste --list-types 2>&1) || fail "wl-paste found no selection: $types"
  grep -qx 'x-kde-passwordManagerHint' <<<"$types" || fail "no secret mark among the types offered: $types"
  [[ $(wl-paste --no-newline -t x-kde-passwordManagerHint) == secret ]] || fail "the mark is not \"secret\""
  grep -qx 'text/plain;charset=utf-8' <<<"$types" || fail "no text among the types offered: $types"
  [[ $(wl-paste --no-newline) == "$token" ]] || fail "the text offered is not the whole token"

  echo quit >&"$window_in"
  expect_normal_end
  echo "PASS: secret"
  exit 0
fi

# --- Clipboard, through weston's seat: keys go in as X events to weston's window and on to
# the window with the keyboard focus. Only keys: they follow the layout's tab order from
# the first focus on 退出 (Button1), so no step depends on where weston put the window.

# wl-copy and wl-paste each take the keyboard focus for a moment (weston has no clipboard
# protocol for tools without a window); weston hands it back when they are done. The window
# has it once the last keyboard event the program was sent is an enter.
has_focus() {
  traced wl_keyboard '(enter|leave)' | tail -1 | grep -q enter
}
keys() {
  poll 10 has_focus || fail "the window does not get the keyboard focus back"
  xdotool key --delay 50 "$@"
  sleep 0.3
}
copy() {
  printf -- "$1" | wl-copy --foreground &
  copy_pids+=($!)
}
clipboard_is() {
  local got
  got=$(wl-paste --no-newline 2>/dev/null) || return 1
  [[ $got == "$1" ]]
}

# 粘贴 takes the clipboard's first line; Ctrl+C puts the field's text on the Wayland clipboard.
copy 'key-from-wayland\nsecond line\n'
poll 5 clipboard_is $'key-from-wayland\nsecond line' || fail "wl-copy did not set the clipboard"
keys Tab Tab Tab Tab Tab Tab Tab Tab space                    # Button2 ... Button3, click
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab ctrl+a ctrl+c   # back to Edit_ApiKey
poll 5 clipboard_is 'key-from-wayland' || fail "after 粘贴 and Ctrl+C the clipboard holds [$(wl-paste -n 2>&1)]"

# Ctrl+V at the end of the field, same rule.
copy '-more\r\nrest'
poll 5 clipboard_is $'-more\r\nrest' || fail "wl-copy did not set the clipboard"
keys End ctrl+v ctrl+a ctrl+c
poll 5 clipboard_is 'key-from-wayland-more' || fail "after Ctrl+V and Ctrl+C the clipboard holds [$(wl-paste -n 2>&1)]"

# 退出 closes the window and ends the program normally.
keys shift+Tab shift+Tab shift+Tab space                       # PageControl1, Button2, Button1
expect_normal_end
echo "PASS: clipboard"
