#!/usr/bin/env bash
# Makes a three-level chain for the trust store tests, which verify it without a
# handshake, so no keys are kept. The PEM files are committed; run this again only
# to replace them (needs the openssl command).
#
#   root.pem           "Korvanta Chain Root", self-signed
#   intermediate.pem   "Korvanta Chain Intermediate", a CA from the root
#   leaf.pem           DNS:localhost, from the intermediate
#
# Valid for 100 years so the committed files do not age.
set -euo pipefail
cd "$(dirname "$0")"
# shellcheck source=tests/support/test-ca.sh
. ../support/test-ca.sh
ca_begin

ca_self_signed "$work/root-key.pem" root.pem "Korvanta Chain Root"
ca_request "$work/intermediate-key.pem" "$work/intermediate.csr" "Korvanta Chain Intermediate"
ca_issue root.pem "$work/root-key.pem" "$work/intermediate.csr" intermediate.pem "$(ca_authority_extensions)"
ca_request "$work/leaf-key.pem" "$work/leaf.csr" localhost
ca_issue intermediate.pem "$work/intermediate-key.pem" "$work/leaf.csr" leaf.pem \
    $'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth'
