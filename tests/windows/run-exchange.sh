#!/usr/bin/env bash
# Runs the Windows exchange tests under Wine against loopback TLS peers on the Linux side: starts the Linux
# build's peer server, hands its ports and the test CA to the test program, and stops the peers afterwards.
# Usage: run-exchange.sh PEER_SERVER CA_PEM TEST_EXE XML_OUTPUT      (in the environment of scripts/wine-env.sh)
set -euo pipefail
server=$1 ca=$2 program=$3 xml=$4
[[ -x $server ]] || { echo "no peer server at $server: build the Linux tests first (cmake --preset default)" >&2; exit 2; }

coproc peers { exec "$server" token untrusted wrong-host expired stall refused; }
list=""
while IFS= read -r line <&"${peers[0]}"; do
  [[ -z $line ]] && break
  list+=${list:+,}$line
done
[[ -n $list ]] || { echo "the peer server started no peer" >&2; exit 1; }
echo "peers: $list"

# Wine reads the files through its Z: drive, the host's root.
status=0
KORVANTA_PEERS=$list KORVANTA_TEST_CA="Z:${ca//\//\\}" wine64 "$program" "--gtest_output=xml:Z:${xml//\//\\}" \
  || status=$?
eval "exec ${peers[1]}>&-"
# shellcheck disable=SC2154  # coproc sets peers_PID
wait "$peers_PID" 2>/dev/null || true
exit "$status"
