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

if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  echo "wine-env: making the Wine prefix $WINEPREFIX" >&2
  wine64 wineboot -i < /dev/null > /dev/null 2>&1
  # Until the server and the services it started are gone, so that nothing of them outlives this step.
  wineserver -w
fi
