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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
days=36500

newkey() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

self_signed() {  # name subject
    newkey "$work/$1-key.pem"
    openssl req -x509 -new -key "$work/$1-key.pem" -sha256 -days "$days" -subj "/CN=$2" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -out "$1.pem"
}

# `openssl ca` signs with chosen dates and extensions; -ss_cert re-signs a certificate as it is.
ca_config() {  # issuer
    mkdir -p "$work/db-$1"
    : >"$work/db-$1/index.txt"
    [[ -e $work/db-$1/serial ]] || echo 1000 >"$work/db-$1/serial"
    cat >"$work/ca-$1.cnf" <<CNF
[ca]
default_ca = issuer
[issuer]
dir = $work/db-$1
database = \$dir/index.txt
new_certs_dir = \$dir
serial = \$dir/serial
certificate = $([[ -e $1.pem ]] && echo "$PWD/$1.pem" || echo "$work/$1.pem")
private_key = $work/$1-key.pem
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
preserve = yes
[any]
commonName = supplied
[ca_cert]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[leaf]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
}

sign() {  # issuer extensions input-option input output [start end]
    ca_config "$1"
    local dates=(-days "$days")
    [[ $# -ge 7 ]] && dates=(-startdate "$6" -enddate "$7")
    openssl ca -batch -notext -config "$work/ca-$1.cnf" -extensions "$2" "${dates[@]}" \
        "$3" "$4" -out "$5" 2>/dev/null
}

self_signed root "Korvanta Cross Root"
self_signed other-root "Korvanta Other Root"
# The absent CA is made in the work folder only: nothing here may hold it.
newkey "$work/absent-key.pem"
openssl req -x509 -new -key "$work/absent-key.pem" -sha256 -days "$days" -subj "/CN=Korvanta Absent CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$work/absent.pem"

newkey "$work/intermediate-key.pem"
openssl req -new -key "$work/intermediate-key.pem" -subj "/CN=Korvanta Cross Intermediate" \
    -out "$work/intermediate.csr"
sign root ca_cert -in "$work/intermediate.csr" intermediate.pem

newkey leaf-key.pem
openssl req -new -key leaf-key.pem -subj "/CN=localhost" -out "$work/leaf.csr"
sign intermediate leaf -in "$work/leaf.csr" leaf.pem

sign absent ca_cert -ss_cert root.pem root-by-absent.pem
sign absent ca_cert -ss_cert root.pem root-by-absent-expired.pem 20200101000000Z 20200201000000Z
sign other-root ca_cert -ss_cert root.pem root-by-other.pem
sign root ca_cert -ss_cert other-root.pem other-by-root.pem

for cert in root intermediate leaf root-by-absent root-by-absent-expired other-root root-by-other other-by-root; do
    openssl x509 -in "$cert.pem" -noout -subject -issuer -enddate
done
