#!/usr/bin/env bash
# The token on a real X11 clipboard: the window (clipboard_window, the program with a loopback
# endpoint) on Qt's xcb platform in a virtual X server, beside a clipboard manager
# (x11_clipboard manage) that takes the clipboard over when a program ends, as desktops' do.
#
# Usage: clipboard_quit.sh CASE X11_CLIPBOARD WINDOW
#   token         复制Token offers the token, marked secret, and leaves PRIMARY alone; at 退出
#                 the manager is handed an empty text, no token
#   own_field     Ctrl+C in the API key field after 复制Token: the manager is handed the key intact
#   other_client  another client copies after 复制Token: its text stays on the clipboard, and
#                 Korvanta hands nothing over
#   selection     the user selects the token field's text: PRIMARY offers it marked secret
#
# Every wait is for a line the other side prints once it is ready, bounded by `wait_line`.
set -euo pipefail
case_name=${1:?usage: clipboard_quit.sh CASE X11_CLIPBOARD WINDOW}
tool=${2:?usage: clipboard_quit.sh CASE X11_CLIPBOARD WINDOW}
window_program=${3:?usage: clipboard_quit.sh CASE X11_CLIPBOARD WINDOW}

work=$(mktemp -d "${TMPDIR:-/tmp}/korvanta-x11-clipboard.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($case_name): $*" >&2
  for log in "$work"/*.log; do [[ -s $log ]] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; }; done >&2
  exit 1
}

# Reads one line from file descriptor $1 into $line, waiting at most $3 seconds (30); it must
# start with $2.
line=""
wait_line() {
  read -r -t "${3:-30}" -u "$1" line || fail "no \"$2\" (the other side ended or took over ${3:-30} s)"
  [[ $line == "$2"* ]] || fail "expected \"$2\", got \"$line\""
}

# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
korvanta_start_xvfb "$work/xvfb.log" 1024x768x24 || fail "Xvfb did not start"
pids+=("$korvanta_xvfb_pid")
export QT_QPA_PLATFORM=xcb

clip() { "$tool" read "$@" 2>>"$work/reads.log"; }
targets_of() { clip "$1" TARGETS | sort | tr '\n' ' '; }

# Starts "$@" in the background (NAME names its pipes and log). Its standard output is read
# through descriptor $started_out; with "in" as WITH, its standard input is written through
# $started_in.
started_out="" started_in=""
start() {
  local name=$1 with=$2
  shift 2
  mkfifo "$work/$name.out"
  if [[ $with == in ]]; then
    mkfifo "$work/$name.in"
    "$@" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.log" &
    exec {started_in}>"$work/$name.in"
  else
    "$@" >"$work/$name.out" 2>"$work/$name.log" &
  fi
  pids+=($!)
  exec {started_out}<"$work/$name.out"
}

start manager "" "$tool" manage "$work/record"
manager=$started_out
wait_line "$manager" ready

start window in "$window_program"
window=$started_out window_in=$started_in window_pid=${pids[-1]}
wait_line "$window" "ready "
token=${line#ready }
[[ ${#token} -gt 20 ]] || fail "no token in the window: \"$token\""

send() { echo "$1" >&"$window_in"; }
send copy
wait_line "$window" copied

# Ends the window with 退出 and checks it ended well, without waiting out Qt's 5 s for a manager.
quit_window() {
  send quit
  local status=0
  wait "$window_pid" || status=$?
  [[ $status -eq 0 ]] || fail "the window ended with status $status"
  ! grep -q "clipboard manager in a reasonable time" "$work/window.log" || fail "Qt waited in vain for the manager"
}

# The window has ended: a handover, if any, has been answered, and the manager says so at once.
wait_saved() { wait_line "$manager" saved 5; }

# What the manager was handed: fails unless the handover took place, and never with the token.
handed_over() {
  local target=$1
  [[ -f $work/record ]] || fail "the manager was handed nothing"
  ! grep -qF -- "$token" "$work/record" || fail "the manager was handed the token: $(cat "$work/record")"
  grep -q "^saved$" "$work/record" || fail "the manager's record is incomplete"
  grep "^$target"$'\t' "$work/record" | cut -f2-
}

case $case_name in
token)
  # Offered as text, marked secret; the text pastes whole on X11 too.
  targets=$(targets_of CLIPBOARD)
  [[ " $targets " == *" x-kde-passwordManagerHint "* ]] || fail "no secret mark among the targets: $targets"
  [[ $(clip CLIPBOARD x-kde-passwordManagerHint) == secret ]] || fail "the mark is not \"secret\""
  for target in UTF8_STRING text/plain STRING; do
    [[ $(clip CLIPBOARD "$target") == "$token" ]] || fail "$target is not the whole token"
  done
  # Selecting the token to copy it publishes nothing as PRIMARY.
  if clip PRIMARY TARGETS >/dev/null; then fail "复制Token made Korvanta the owner of PRIMARY"; fi

  quit_window
  wait_saved
  for target in UTF8_STRING text/plain; do
    saved=$(handed_over "$target")
    [[ -z $saved ]] || fail "the manager was handed \"$saved\" as $target, not an empty text"
  done
  ! grep -q "^x-kde-passwordManagerHint" "$work/record" || fail "the empty text still carries the mark"
  # The manager now offers that empty text.
  [[ -z $(clip CLIPBOARD UTF8_STRING) ]] || fail "the clipboard after the end is not empty"
  ;;
own_field)
  send copy-key
  wait_line "$window" copied-key
  quit_window
  wait_saved
  [[ $(handed_over UTF8_STRING) == AbCdEfGhIjKlMnOpQrStUvWx ]] || fail "the API key copied was not handed over intact"
  ;;
other_client)
  start other "" "$tool" own "copied by another client"
  wait_line "$started_out" ready
  quit_window
  [[ $(clip CLIPBOARD UTF8_STRING) == "copied by another client" ]] || fail "the other client's text did not survive"
  # Qt hands over only a clipboard it owns; should it not have heard yet that it lost it, the
  # manager takes the other client's text, never the token nor an empty text.
  if [[ -e $work/record ]]; then
    [[ $(handed_over UTF8_STRING) == "copied by another client" ]] || fail "the manager was handed $(cat "$work/record")"
  fi
  ;;
selection)
  send select-token
  wait_line "$window" selected
  targets=$(targets_of PRIMARY)
  [[ " $targets " == *" x-kde-passwordManagerHint "* ]] || fail "PRIMARY has no secret mark: $targets"
  [[ $(clip PRIMARY x-kde-passwordManagerHint) == secret ]] || fail "PRIMARY's mark is not \"secret\""
  [[ $(clip PRIMARY UTF8_STRING) == "$token" ]] || fail "PRIMARY is not the whole token"
  [[ $(clip CLIPBOARD x-kde-passwordManagerHint) == secret ]] || fail "the clipboard lost its mark"
  quit_window
  wait_saved
  handed_over UTF8_STRING >/dev/null
  ;;
*)
  fail "unknown case"
  ;;
esac
echo "PASS: $case_name"
