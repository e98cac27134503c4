# Wine for the Windows build's tests, sourced:  . scripts/wine-env.sh [PREFIX]
# Exports a private 64-bit Wine prefix (default: build-windows/wine in the project) and quiet settings, and makes
# the prefix once. Making it starts Wine's services, which inherit the output of the process that started
# them: done here with all output thrown away and waited for, no test's output is held open by them afterwards.
# No Mono or Gecko prompt (mscoree, mshtml off), no menu entries written (winemenubuilder off), no web browser
# opened for an address a test makes the shell open (winebrowser off).
# Needs wine64 (scripts/packages.txt).
# shellcheck shell=bash

korvanta_wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WINEPREFIX=$(realpath -m "${1:-$korvanta_wine_root/build-windows/wine}")
export WINEPREFIX
# Debian's wine64 and wineserver live in /usr/lib/wine, off PATH.
[[ :$PATH: == *:/usr/lib/wine:* ]] || export PATH=$PATH:/usr/lib/wine
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winebrowser.exe=d"
unset korvanta_wine_root

# Makes the prefix PREFIX once, with DPI pixels per inch when given (Wine reads them when its server starts,
# so one prefix serves one setting). Before any X display is set, all output thrown away and the server and
# its services waited for: a prefix made inside a test leaves them holding the test's output open, and ctest
# waiting for them.
korvanta_make_wine_prefix() {
  local prefix=$1 dpi=${2:-}
  [[ -f $prefix/system.reg && ( -z $dpi || -f $prefix/korvanta-dpi ) ]] && return 0
  mkdir -p "$prefix"
  echo "wine-env: making the Wine prefix $prefix${dpi:+ at $dpi DPI}" >&2
  (
    export WINEPREFIX=$prefix
    unset DISPLAY WAYLAND_DISPLAY
    wine64 wineboot -i < /dev/null > /dev/null 2>&1
    if [[ -n $dpi ]]; then
      local key
      for key in 'HKCU\Control Panel\Desktop' 'HKCU\Software\Wine\Fonts' 'HKCC\Software\Fonts'; do
        wine64 reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f < /dev/null > /dev/null 2>&1
      done
    fi
    wineserver -w
    if [[ -n $dpi ]]; then echo "$dpi" > "$prefix/korvanta-dpi"; fi
  )
}

korvanta_make_wine_prefix "$WINEPREFIX"
