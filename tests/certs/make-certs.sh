#!/usr/bin/env bash
# Makes the certificates of the loopback TLS peer. The PEM files are committed;
# run this again only to replace them (needs the openssl command).
#
#   ca.pem / ca-key.pem                  the test CA the client trusts (through
#                                        SSL_CERT_FILE in the tests' environment)
#   localhost.pem / localhost-key.pem    DNS:localhost and IP:127.0.0.1, from the CA
#   wrong-host.pem / wrong-host-key.pem  DNS:wrong-host.test only, from the CA
#   untrusted-ca.pem / -key.pem          a CA nobody trusts
#   untrusted.pem / untrusted-key.pem    DNS:localhost, from the untrusted CA
#   expired.pem / expired-key.pem        DNS:localhost, from the CA, expired in 2020
#   partial-wildcard.pem / -key.pem      DNS:a*.example.test only, from the CA
#   cn-only.pem / cn-only-key.pem        CN=aip.example.test, no subjectAltName, from the CA
#   wildcard.pem / wildcard-key.pem      DNS:*.example.test only, from the CA
#   address-as-name.pem / -key.pem       DNS:127.0.0.1 only (the address as a name), from the CA
#
# The good certificates are valid for 100 years so the committed files do not age.
# Only missing files are made: delete a certificate (and its key) to make it again,
# or all of them to start over with a new CA.
set -euo pipefail
cd "$(dirname "$0")"
# shellcheck source=tests/support/test-ca.sh
. ../support/test-ca.sh
ca_begin

make_ca() {  # name subject
    [[ -e $1.pem ]] && return
    ca_self_signed "$1-key.pem" "$1.pem" "$2"
}

# leaf name ca subjectAltName [common name]; an empty subjectAltName leaves it out
make_leaf() {
    [[ -e $1.pem ]] && return
    ca_request "$1-key.pem" "$work/$1.csr" "${4:-$1}"
    ca_issue "$2.pem" "$2-key.pem" "$work/$1.csr" "$1.pem" "$(ca_server_extensions "$3")"
}

make_ca ca "Korvanta Test CA"
make_ca untrusted-ca "Korvanta Untrusted CA"
make_leaf localhost ca "DNS:localhost,IP:127.0.0.1"
make_leaf wrong-host ca "DNS:wrong-host.test"
make_leaf untrusted untrusted-ca "DNS:localhost,IP:127.0.0.1"
# Host-name matching as browsers do it: no partial wildcard, no CN fallback.
make_leaf partial-wildcard ca "DNS:a*.example.test"
make_leaf cn-only ca "" aip.example.test
make_leaf wildcard ca "DNS:*.example.test"
# An address is matched as an address: a name that spells it does not count.
make_leaf address-as-name ca "DNS:127.0.0.1"

# An expired certificate needs dates in the past: `openssl ca` takes them directly.
if [[ ! -e expired.pem ]]; then
    ca_request expired-key.pem "$work/expired.csr" expired
    ca_sign ca.pem ca-key.pem -in "$work/expired.csr" expired.pem \
        "$(ca_server_extensions "DNS:localhost,IP:127.0.0.1")" 20200101000000Z 20200201000000Z
fi

for cert in ca untrusted-ca localhost wrong-host untrusted expired partial-wildcard cn-only wildcard address-as-name; do
    openssl x509 -in "$cert.pem" -noout -subject -enddate
done
