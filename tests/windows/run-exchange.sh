#!/usr/bin/env bash
# Runs a Windows test program under Wine against loopback TLS peers on the Linux side: starts the Linux build's
# peer server, hands its ports and the test CA to the program, and stops the peers afterwards.
# Usage: run-exchange.sh [--dpi N] PEER_SERVER CA_PEM TEST_EXE XML_OUTPUT [NAME=VALUE...]
#   (in the environment of scripts/wine-env.sh)
#   NAME=VALUE  set in the program's environment (a host path stays one: the program maps it to Wine's Z:)
#   --dpi N     run in the Wine prefix beside the usual one whose display has N pixels per inch
#               (PREFIX-dpiN, made by scripts/windows-test.sh)
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
dpi=""
if [[ ${1:-} == --dpi ]]; then
  dpi=$2
  shift 2
fi
server=$1 ca=$2 program=$3 xml=$4
shift 4
[[ -x $server ]] || { echo "no peer server at $server: build the Linux tests first (cmake --preset default)" >&2; exit 2; }

if [[ -n $dpi ]]; then
  # Made beforehand by scripts/windows-test.sh (korvanta_make_wine_prefix), never inside a test.
  WINEPREFIX=$WINEPREFIX-dpi$dpi
  export WINEPREFIX
  [[ -f $WINEPREFIX/korvanta-dpi ]] ||
    { echo "no Wine prefix at $dpi DPI in $WINEPREFIX: run scripts/windows-test.sh, which makes it" >&2; exit 2; }
fi

coproc peers { exec "$server" token no-token untrusted wrong-host expired stall refused; }
# Bash unsets peers and peers_PID once the coproc has ended, which may be before it is waited for.
peers_pid=$peers_PID peers_out=${peers[0]} peers_in=${peers[1]}
list=""
while IFS= read -r line <&"$peers_out"; do
  [[ -z $line ]] && break
  list+=${list:+,}$line
done
[[ -n $list ]] || { echo "the peer server started no peer" >&2; exit 1; }
echo "peers: $list"

# Wine reads the files through its Z: drive, the host's root.
status=0
env KORVANTA_PEERS="$list" KORVANTA_TEST_CA="$(korvanta_wine_path "$ca")" "$@" \
  wine64 "$program" "--gtest_output=xml:$(korvanta_wine_path "$xml")" || status=$?
# The peers end when their input closes; Wine's processes may have inherited that pipe, so they are told too.
eval "exec $peers_in>&-"
kill "$peers_pid" 2>/dev/null || true
wait "$peers_pid" 2>/dev/null || true
# The prefix at another DPI is this test's alone: nothing of it may outlive the test and hold its output open.
if [[ -n $dpi ]]; then wineserver -k 2>/dev/null || true; fi
exit "$status"
