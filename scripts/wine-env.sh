# Wine for the Windows build's tests, sourced:  . scripts/wine-env.sh [PREFIX]
# Exports a private 64-bit Wine prefix (default: build-windows/wine in the project) and quiet settings, and makes
# the prefix once (korvanta_make_wine_prefix, scripts/lib.sh, which this sources too). Making it starts Wine's
# services, which inherit the output of the process that started them: done there with all output thrown away
# and waited for, no test's output is held open by them afterwards.
# No Mono or Gecko prompt (mscoree, mshtml off), no menu entries written (winemenubuilder off), no web browser
# opened for an address a test makes the shell open (winebrowser off).
# Needs wine64 (scripts/packages.txt).
# shellcheck shell=bash

korvanta_wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$korvanta_wine_root/scripts/lib.sh"
WINEPREFIX=$(realpath -m "${1:-$korvanta_wine_root/build-windows/wine}")
export WINEPREFIX
# Debian's wine64 and wineserver live in /usr/lib/wine, off PATH.
[[ :$PATH: == *:/usr/lib/wine:* ]] || export PATH=$PATH:/usr/lib/wine
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winebrowser.exe=d"
unset korvanta_wine_root

korvanta_make_wine_prefix "$WINEPREFIX"
