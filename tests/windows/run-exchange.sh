#!/usr/bin/env bash
# Runs a Windows test program under Wine against loopback TLS peers on the Linux side: starts the Linux build's
# peer server, hands its ports and the test CA to the program, and stops the peers afterwards.
# Usage: run-exchange.sh [--dpi N] PEER_SERVER CA_PEM TEST_EXE XML_OUTPUT [NAME=VALUE...]
#   (in the environment of scripts/wine-env.sh)
#   NAME=VALUE  set in the program's environment (a host path stays one: the program maps it to Wine's Z:)
#   --dpi N     run in a Wine prefix of its own beside the usual one, made once, whose display has N pixels
#               per inch (Wine reads them when its server starts, so one prefix cannot serve two settings)
set -euo pipefail
dpi=""
if [[ ${1:-} == --dpi ]]; then
  dpi=$2
  shift 2
fi
server=$1 ca=$2 program=$3 xml=$4
shift 4
[[ -x $server ]] || { echo "no peer server at $server: build the Linux tests first (cmake --preset default)" >&2; exit 2; }

if [[ -n $dpi ]]; then
  WINEPREFIX=$WINEPREFIX-dpi$dpi
  export WINEPREFIX
  if [[ ! -f $WINEPREFIX/korvanta-dpi ]]; then
    echo "making the Wine prefix $WINEPREFIX at $dpi DPI" >&2
    mkdir -p "$WINEPREFIX"
    # As scripts/wine-env.sh does: all output thrown away and the services waited for, so that none of them
    # holds this test's output open.
    wine64 wineboot -i < /dev/null > /dev/null 2>&1
    for key in 'HKCU\Control Panel\Desktop' 'HKCU\Software\Wine\Fonts' 'HKCC\Software\Fonts'; do
      wine64 reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f < /dev/null > /dev/null 2>&1
    done
    wineserver -w
    echo "$dpi" > "$WINEPREFIX/korvanta-dpi"
  fi
fi

coproc peers { exec "$server" token no-token untrusted wrong-host expired stall refused; }
list=""
while IFS= read -r line <&"${peers[0]}"; do
  [[ -z $line ]] && break
  list+=${list:+,}$line
done
[[ -n $list ]] || { echo "the peer server started no peer" >&2; exit 1; }
echo "peers: $list"

# Wine reads the files through its Z: drive, the host's root.
status=0
env KORVANTA_PEERS="$list" KORVANTA_TEST_CA="Z:${ca//\//\\}" "$@" \
  wine64 "$program" "--gtest_output=xml:Z:${xml//\//\\}" || status=$?
eval "exec ${peers[1]}>&-"
# shellcheck disable=SC2154  # coproc sets peers_PID
wait "$peers_PID" 2>/dev/null || true
exit "$status"
