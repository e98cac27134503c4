#!/usr/bin/env bash
# The package test: the zip unpacked into a fresh Wine prefix, and one whole request made there with the
# unmodified Korvanta.exe, driven from outside by package_driver.exe. The program asks its real endpoint host,
# so the test runs in a private network and mount namespace: only loopback, an /etc/hosts that maps the host
# to 127.0.0.1, a TLS peer on port 443 (host_peer.py) with a certificate for that host from a CA made here
# and trusted in the prefix's current-user ROOT store, a /tmp of its own, and an Xvfb of its own for the window.
# Writes a one-case gtest report to XML_OUTPUT, counted with the other Windows tests.
# Usage: run-package.sh ZIP DRIVER_EXE TOKEN_HOST XML_OUTPUT [TIMEOUT_MS]      (as root: unshare needs it)
# Exit status 77 (skipped) when not root.
set -euo pipefail
zip=$1 driver=$2 host=$3 xml=$4 timeout_ms=${5:-60000}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
readonly api_key=AbCdEfGhIjKlMnOpQrStUvWx secret_key=0123456789abcdefghijABCDEFGHIJkl
readonly access_token=24.6c5e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-87654321

if [[ ${KORVANTA_PACKAGE_NAMESPACE:-} != 1 ]]; then
  if ((EUID != 0)); then
    echo "skipped: the package test needs root for a private network and mount namespace (unshare --net --mount); CI runs it as root"
    exit 77
  fi
  for tool in unshare ip mount Xvfb openssl python3; do
    command -v "$tool" > /dev/null || { echo "the package test needs $tool" >&2; exit 1; }
  done
  propagation=private
  if ! unshare --mount --propagation private true 2> /dev/null; then
    # In a chroot the root is no mount point, so its propagation can't be made private; the test's mounts may
    # stay as they are only where the caller vouches that every mount around it is private already
    # (scripts/bare-debian-test.sh), or its /etc/hosts would reach the machine's.
    if [[ ${KORVANTA_MOUNTS_PRIVATE:-} != 1 ]]; then
      echo "skipped: no private mount namespace here (a chroot?), and KORVANTA_MOUNTS_PRIVATE is not 1"
      exit 77
    fi
    propagation=unchanged
  fi
  status=0
  KORVANTA_PACKAGE_NAMESPACE=1 unshare --net --mount --propagation "$propagation" bash "$0" "$@" || status=$?
  mkdir -p "$(dirname "$xml")"
  failure=""
  ((status == 0)) || failure="<failure message=\"no token from the unzipped program (exit status $status); see the test's output\"/>"
  cat > "$xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="1" failures="$((status != 0))" name="AllTests">
  <testsuite name="PackageTest" tests="1" failures="$((status != 0))">
    <testcase name="WholeRequestFromTheZipInAFreshPrefix" status="run" result="completed" classname="PackageTest">$failure</testcase>
  </testsuite>
</testsuites>
XML
  exit "$status"
fi

# --- inside the namespace ---------------------------------------------------------------------------------------
# Never the prefix of the other tests (ctest runs with scripts/wine-env.sh's exported): this test makes its own.
unset WINEPREFIX
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
ip link set lo up
# A /tmp of its own: its Xvfb, in another network namespace, finds the other tests' display number free (their
# abstract socket is out of its sight), and on exit it would remove their X server's socket file from a shared
# /tmp; and Wine's server folders would meet theirs.
mount -t tmpfs -o mode=1777,size=1g korvanta-package-tmp /tmp
work=$(mktemp -d /tmp/korvanta-package.XXXXXX)
peer_pid="" korvanta_xvfb_pid=""
cleanup() {
  local status=$?
  # Nothing started here may outlive the test: Wine's processes, the peer, the X server.
  if [[ -n ${WINEPREFIX:-} ]]; then wineserver -k 2> /dev/null || true; fi
  for pid in $peer_pid $korvanta_xvfb_pid; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
cd "$work"

# A CA of this run only, and the endpoint host's certificate from it.
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Korvanta package test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2> /dev/null
openssl req -newkey rsa:2048 -nodes -keyout host.key -out host.csr -subj "/CN=$host" 2> /dev/null
printf '%s\n' "subjectAltName=DNS:$host" basicConstraints=CA:FALSE keyUsage=critical,digitalSignature,keyEncipherment \
  extendedKeyUsage=serverAuth authorityKeyIdentifier=keyid subjectKeyIdentifier=hash > host.ext
openssl x509 -req -in host.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile host.ext -out host.pem 2> /dev/null

printf '127.0.0.1 localhost\n127.0.0.1 %s\n' "$host" > hosts
mount --bind hosts /etc/hosts

printf '{"refresh_token":"25.b55","expires_in":2592000,"access_token":"%s","scope":"public brain_all_scope"}' \
  "$access_token" > reply.json
mkfifo peer.ready
python3 "$here/host_peer.py" host.pem host.key reply.json requests.log > peer.ready &
peer_pid=$!
read -r ready < peer.ready || true
[[ $ready == ready ]] || { echo "the TLS peer on 127.0.0.1:443 did not start" >&2; exit 1; }
korvanta_start_xvfb xvfb.log 1024x768x24 || exit 1

# A fresh prefix, made the way scripts/wine-env.sh makes the tests' own, and the zip unpacked into it.
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh" "$work/prefix"
python3 -m zipfile -e "$zip" "$WINEPREFIX/drive_c/Korvanta"
echo "unpacked: $(cd "$WINEPREFIX/drive_c/Korvanta" && echo *)"
wine64 "$driver" trust "$(korvanta_wine_path "$work/ca.pem")"

status=0
output=$(wine64 "$driver" token 'C:\Korvanta\Korvanta.exe' "$api_key" "$secret_key" "$timeout_ms") || status=$?
output=${output//$'\r'/}  # Wine's console ends lines as Windows does
echo "$output"
[[ -f requests.log ]] && { echo "--- the request the peer read:"; head -c 2000 requests.log; echo; }
((status == 0)) || { echo "the driver got no token (exit status $status)" >&2; exit 1; }
grep -qxF "token=$access_token" <<< "$output" || { echo "the token field does not hold the peer's token" >&2; exit 1; }
for expected in "POST /oauth/2.0/token " "Host: $host" "$api_key" "$secret_key" client_credentials; do
  grep -qF "$expected" requests.log || { echo "the request lacks '$expected'" >&2; exit 1; }
done
echo "the unzipped Korvanta.exe got the token from https://$host/ in a fresh prefix"
