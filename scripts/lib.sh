# The helpers the project's shell scripts share, sourced:  . scripts/lib.sh
# Functions only: sourcing it sets no option, variable or trap, starts nothing and prints nothing. Every function
# works under `set -euo pipefail`. Functions that start a process leave its id in a korvanta_… variable, since
# they cannot hand it back through a subshell (the caller must be the process's parent to wait for it).
# shellcheck shell=bash

# --- processes ---------------------------------------------------------------------------------------------------

# Ends each PID given (empty ones are passed over) and waits for it, quietly: cleanup traps run these whether
# or not the process has ended already, and a process that is not our child is only killed.
korvanta_end() {
  local pid
  for pid in "$@"; do
    [[ -n $pid ]] || continue
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
}

# --- X and Wayland -----------------------------------------------------------------------------------------------

# Starts Xvfb and waits until it accepts clients (30 s at the most: a first start in a fresh root compiles its
# keymaps). It picks a free display itself (-displayfd): a fixed number may be taken, and a chroot shares the
# machine's abstract X sockets, so it cannot tell which are.
#   korvanta_start_xvfb LOG SCREEN [COMMAND...]
# LOG takes Xvfb's output, SCREEN is WxHxDEPTH. COMMAND runs Xvfb for another root (e.g. chroot … env -i …);
# without one, Xvfb is this script's and DISPLAY is exported for it.
# Sets korvanta_xvfb_pid at once (for a cleanup trap) and korvanta_xvfb_display (":N") once it is up; when it
# did not come up, ends it, says so with LOG on standard error, and fails.
korvanta_start_xvfb() {
  local log=$1 screen=$2
  shift 2
  local number
  number=$(mktemp "${TMPDIR:-/tmp}/korvanta-display.XXXXXX")
  "$@" Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3> "$number" > "$log" 2>&1 &
  korvanta_xvfb_pid=$! korvanta_xvfb_display=""
  local tries
  for ((tries = 300; tries > 0; tries--)); do
    [[ -s $number ]] && break
    kill -0 "$korvanta_xvfb_pid" 2> /dev/null || break
    sleep 0.1
  done
  # Xvfb writes the number and a newline once it accepts clients.
  [[ -s $number ]] && korvanta_xvfb_display=:$(head -n 1 "$number")
  rm -f "$number"
  if [[ -n $korvanta_xvfb_display ]]; then
    if (($# == 0)); then export DISPLAY=$korvanta_xvfb_display; fi
    return 0
  fi
  korvanta_end "$korvanta_xvfb_pid"
  echo "Xvfb did not start within 30 s; it said:" >&2
  cat "$log" >&2
  return 1
}

# Prints the id of the X window titled Korvanta… once it is mapped, looking every 0.1 s for SECONDS.
#   korvanta_wait_for_window PID SECONDS [COMMAND...]
# PID is the program's: fails with 2 as soon as it has ended, with 1 when SECONDS pass. COMMAND runs xwininfo
# (e.g. chroot … env -i DISPLAY=… ); by default it runs here, on $DISPLAY. Only a window's name is matched,
# never its class: xwininfo writes the name before ": (".
korvanta_wait_for_window() {
  local pid=$1 seconds=$2
  shift 2
  local id deadline=$((SECONDS + seconds + 1))   # SECONDS counts whole seconds: never less than SECONDS
  while ((SECONDS < deadline)); do
    kill -0 "$pid" 2> /dev/null || return 2
    # No window yet, or no server yet, is no error here; nor is xwininfo cut off by awk leaving early.
    id=$("$@" xwininfo -root -tree 2> /dev/null | awk '/"Korvanta[^"]*": \(/ { print $1; exit }') || true
    if [[ -n $id && $("$@" xwininfo -id "$id" 2> /dev/null || true) == *"Map State: IsViewable"* ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Starts weston, for a program to be run natively on Wayland, with its debug protocol on (for
# korvanta_weston_view), and waits up to 20 s for its socket.
#   korvanta_start_weston WORK SOCKET BACKEND-OPTION...
# Exports XDG_RUNTIME_DIR (WORK/runtime, made here) and WAYLAND_DISPLAY=SOCKET; writes WORK/weston.ini (no
# panel, no idle lock, no on-screen keyboard over a field with the focus) and WORK/weston.log. Sets
# korvanta_weston_pid at once; fails when weston ended or opened no socket: the caller says so.
korvanta_start_weston() {
  local work=$1 socket=$2
  shift 2
  export XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=$socket
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  cat > "$work/weston.ini" << 'INI'
[core]
idle-time=0
[shell]
panel-position=none
background-color=0xff3a6ea5
locking=false
[input-method]
path=/bin/true
INI
  weston "$@" --socket="$socket" --config="$work/weston.ini" --debug > "$work/weston.log" 2>&1 &
  korvanta_weston_pid=$!
  local tries
  for ((tries = 200; tries > 0; tries--)); do
    [[ -S $XDG_RUNTIME_DIR/$socket ]] && return 0
    kill -0 "$korvanta_weston_pid" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Prints where weston shows the xdg_toplevel of process PID (titled TITLE, when given), from weston's scene graph:
# "x0 y0 x1 y1 ox0 oy0 ox1 oy1", the whole surface (with the decoration Qt draws) and its opaque content. Fails
# when there is no such window (yet). Needs WAYLAND_DISPLAY of a weston started with --debug.
#   korvanta_weston_view PID [TITLE]
korvanta_weston_view() {
  local view
  view=$(weston-debug scene-graph 2> /dev/null | awk -v pid="$1" -v title="${2:-}" '
    /^\t*View / {
      mine = index($0, "role xdg_toplevel, PID " pid ",") && (title == "" || index($0, "window \x27" title "\x27"))
    }
    mine && /position:/ { gsub(/[(),>-]/, " "); pos = $2 " " $3 " " $4 " " $5 }
    mine && /opaque:/ { gsub(/[\[\](),>:-]/, " "); print pos, $2, $3, $4, $5; exit }') || true
  [[ -n $view ]] && echo "$view"
}

# --- Debian roots and CI -----------------------------------------------------------------------------------------

# Prints FIELD of an os-release file (default /etc/os-release), empty when it has none: the release's codename
# (VERSION_CODENAME) names the suite a test root is made of.
#   korvanta_os_release FIELD [FILE]
korvanta_os_release() {
  local field=$1 file=${2:-/etc/os-release}
  # In a subshell: the file is shell assignments, which must not reach the caller.
  # shellcheck disable=SC1090
  (. "$file" && printf '%s\n' "${!field:-}")
}

# Puts into array NAME the command prefix that runs a command in the chroot ROOT as root with a clean
# environment: nothing of this machine's environment may steer the root's apt, build or tests. The root's own
# PATH, a UTF-8 locale, no debconf questions, and CI when set; more NAME=VALUE may follow the prefix.
#   korvanta_chroot_command NAME ROOT
korvanta_chroot_command() {
  local -n korvanta_into=$1
  # shellcheck disable=SC2034 # the caller's array
  korvanta_into=(chroot "$2" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
                 LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive ${CI:+CI="$CI"})
}

# Runs COMMAND, then adds how long it took and LABEL as a line ("  NNN s  LABEL") to array NAME, for a summary
# of the steps at the end. COMMAND's failure is the caller's (under set -e the script ends there).
#   korvanta_timed NAME LABEL COMMAND...
korvanta_timed() {
  local -n korvanta_lines=$1
  local label=$2 started=$SECONDS
  shift 2
  "$@"
  korvanta_lines+=("$(printf '%5d s  %s' $((SECONDS - started)) "$label")")
}

# --- Wine --------------------------------------------------------------------------------------------------------
# The Wine environment of the Windows build's tests itself: scripts/wine-env.sh.

# Prints PATH (a host path) as a Windows program under Wine names it: Wine's drive Z: is the host's root.
korvanta_wine_path() {
  printf 'Z:%s' "${1//\//\\}"
}

# Sets the pixels per inch of the displays of Wine prefix PREFIX to DPI, and waits until Wine has written them.
# Wine reads them when its server starts, so one prefix serves one setting. Without an X display and with all
# output thrown away: Wine's services inherit the output of the process that started them, and would hold a
# test's output open.
korvanta_set_wine_dpi() {
  local prefix=$1 dpi=$2
  (
    export WINEPREFIX=$prefix
    unset DISPLAY WAYLAND_DISPLAY
    local key
    for key in 'HKCU\Control Panel\Desktop' 'HKCU\Software\Wine\Fonts' 'HKCC\Software\Fonts'; do
      wine64 reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f < /dev/null > /dev/null 2>&1
    done
    wineserver -w
  )
}

# Makes the Wine prefix PREFIX once, with DPI pixels per inch when given (korvanta_set_wine_dpi). Before any X
# display is set, all output thrown away and the server and its services waited for: a prefix made inside a test
# leaves them holding the test's output open, and ctest waiting for them. Needs the settings of
# scripts/wine-env.sh (WINEARCH, WINEDLLOVERRIDES, wine64 on the PATH).
korvanta_make_wine_prefix() {
  local prefix=$1 dpi=${2:-}
  [[ -f $prefix/system.reg && ( -z $dpi || -f $prefix/korvanta-dpi ) ]] && return 0
  mkdir -p "$prefix"
  echo "wine-env: making the Wine prefix $prefix${dpi:+ at $dpi DPI}" >&2
  (
    export WINEPREFIX=$prefix
    unset DISPLAY WAYLAND_DISPLAY
    wine64 wineboot -i < /dev/null > /dev/null 2>&1
    wineserver -w
  )
  if [[ -n $dpi ]]; then
    korvanta_set_wine_dpi "$prefix" "$dpi"
    echo "$dpi" > "$prefix/korvanta-dpi"
  fi
}
