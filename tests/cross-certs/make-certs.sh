#!/usr/bin/env bash
# Makes the chains of the cross-signing rows of the trust store tests. A public root is
# often also sent by servers as a cross-signed copy: the same name and key, issued by
# another CA. The PEM files are committed; run this again only to replace them (needs the
# openssl command). Only the leaf's key is kept: the loopback peer shows the leaf.
#
#   root.pem                 "Korvanta Cross Root", self-signed (the anchor under test)
#   intermediate.pem         a CA from the root
#   leaf.pem / leaf-key.pem  DNS:localhost, from the intermediate
#   root-by-absent.pem       the root cross-signed by a CA no store and no peer holds
#   root-by-absent-expired.pem  the same, expired in 2020
#   other-root.pem           "Korvanta Other Root", self-signed, trusted by nobody
#   root-by-other.pem        the root cross-signed by the other root
#   other-by-root.pem        the other root cross-signed by the root: with root-by-other,
#                            two roots that sign each other
#
# Valid for 100 years (but the expired one) so the committed files do not age.
set -euo pipefail
cd "$(dirname "$0")"
# shellcheck source=tests/support/test-ca.sh
. ../support/test-ca.sh
ca_begin

# The keys stay in the work folder; so does the absent CA's certificate.
sign() {  # issuer extensions input-option input output [start end]
    local cert=$1.pem
    [[ -e $cert ]] || cert=$work/$1.pem
    ca_sign "$cert" "$work/$1-key.pem" "$3" "$4" "$5" "$2" "${@:6}"
}
authority=$(ca_authority_extensions)$'\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid'
server=$(ca_server_extensions DNS:localhost)$'\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid'

ca_self_signed "$work/root-key.pem" root.pem "Korvanta Cross Root"
ca_self_signed "$work/other-root-key.pem" other-root.pem "Korvanta Other Root"
# The absent CA is made in the work folder only: nothing here may hold it.
ca_self_signed "$work/absent-key.pem" "$work/absent.pem" "Korvanta Absent CA"

ca_request "$work/intermediate-key.pem" "$work/intermediate.csr" "Korvanta Cross Intermediate"
sign root "$authority" -in "$work/intermediate.csr" intermediate.pem

ca_request leaf-key.pem "$work/leaf.csr" localhost
sign intermediate "$server" -in "$work/leaf.csr" leaf.pem

# -ss_cert re-signs a certificate as it is.
sign absent "$authority" -ss_cert root.pem root-by-absent.pem
sign absent "$authority" -ss_cert root.pem root-by-absent-expired.pem 20200101000000Z 20200201000000Z
sign other-root "$authority" -ss_cert root.pem root-by-other.pem
sign root "$authority" -ss_cert other-root.pem other-by-root.pem

for cert in root intermediate leaf root-by-absent root-by-absent-expired other-root root-by-other other-by-root; do
    openssl x509 -in "$cert.pem" -noout -subject -issuer -enddate
done
